// The scalar form of the witness engine: plain C++ on 64-bit words with
// 128-bit products, one instance per word count W = 1..14 in the loose range
// of values (montgomery.hpp), and in the tight range up to kMaxTightWords,
// chosen once per candidate.
// The instances are built a few word counts to a unit
// (scalar_witness_<words>.cpp, over scalar_witness_kernels.hpp), so that the
// units compile side by side; scalar_witness.cpp holds their table. Their
// parts that only the tests call (the products and the power alone) are
// built into the library primi_engine_parts (engine/parts/), which the
// program does not link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/witness_engine.hpp"

namespace primi {

// A candidate of N words whose top two bits are 0 runs in the loose range of
// N words; one whose top word is larger runs in the tight range of N words up
// to this count, and above it in the loose range of N + 1 words (p < 2^(64 N)
// = R / 4). At one to three words the word more costs 1.8 to 4 times as many
// products; from four words on (1.56 times and less) the tight instances
// cost more to build than they save: they run only where the vector forms do
// not, and only for one bit length in 32.
inline constexpr int kMaxTightWords = 3;

// Whether c is too large for the loose range of c.words words: reads c.words
// and c.p.
inline bool aboveLooseRange(const BinaryCandidate& c) {
  return (c.p[static_cast<std::size_t>(c.words - 1)] >> 62) != 0;
}

// The word count W of the form that runs c, c.words or c.words + 1, R =
// 2^(64 W): reads c.words and c.p.
inline int scalarWords(const BinaryCandidate& c) {
  return aboveLooseRange(c) && c.words > kMaxTightWords ? c.words + 1 : c.words;
}

struct ScalarForm {
  // The strong test of c.p to the base a, 2 <= a < 2^64.
  bool (*passes)(const BinaryCandidate& c, std::uint64_t a);
  // Whether the strong tests to the bases a[0..count-1] all pass.
  bool (*allPass)(const BinaryCandidate& c, const std::uint64_t* a, int count);
};

// The form for the candidate c: reads c.words and c.p.
const ScalarForm& scalarForm(const BinaryCandidate& c);

// The forms: the loose range of W = 1..kMaxCandidateWords words at index
// W - 1, then the tight range of N = 1..kMaxTightWords words at
// kMaxCandidateWords + N - 1; the word count and the range at index i.
inline constexpr int kScalarForms = kMaxCandidateWords + kMaxTightWords;
constexpr int scalarFormWords(int i) {
  return i < kMaxCandidateWords ? i + 1 : i - kMaxCandidateWords + 1;
}
constexpr bool scalarFormTight(int i) {
  return i >= kMaxCandidateWords;
}

// The index of the form for c: reads c.words and c.p.
std::size_t scalarFormIndex(const BinaryCandidate& c);

// The parts of the form for the tests (primi_engine_parts).
struct ScalarParts {
  // r[0..W-1] = x y R^-1 mod p and the square x x R^-1 mod p, for x[0..W-1]
  // and y[0..W-1] within the bound of the range (below 2p where loose, below
  // p where tight), W = scalarWords(c), R = 2^(64 W); within it.
  void (*product)(const BinaryCandidate& c, const std::uint64_t* x, const std::uint64_t* y,
                  std::uint64_t* r);
  void (*square)(const BinaryCandidate& c, const std::uint64_t* x, std::uint64_t* r);
};

// The parts for the candidate c: reads what scalarForm reads.
const ScalarParts& scalarParts(const BinaryCandidate& c);

// The power alone, for the tests and the fuzz targets (primi_engine_parts):
// writes a^d mod p, below p, into r[0..scalarWords(c)-1], for any d of c.d[0..]
// with c.dBits >= 1 bits (bit dBits - 1 set), 2 <= a < 2^64; reads what
// scalarForm reads.
void scalarPower(const BinaryCandidate& c, std::uint64_t a, std::uint64_t* r);

namespace scalar_kernels {

// The form of N words in the range kTight, for the candidates c with
// scalarWords(c) = N; the members are defined in
// scalar_witness_kernels.hpp and instantiated in the units named above.
template <int N, bool kTight>
struct Kernels {
  static bool passes(const BinaryCandidate& c, std::uint64_t a);
  static bool allPass(const BinaryCandidate& c, const std::uint64_t* a, int count);
};

// Its parts, defined there too and instantiated beside the kernels in the
// builds of the tests, the benchmarks and the fuzz targets.
template <int N, bool kTight>
struct Parts {
  static void power(const BinaryCandidate& c, std::uint64_t a, std::uint64_t* r);
  static void product(const BinaryCandidate& c, const std::uint64_t* x, const std::uint64_t* y,
                      std::uint64_t* r);
  static void square(const BinaryCandidate& c, const std::uint64_t* x, std::uint64_t* r);
};

}  // namespace scalar_kernels
}  // namespace primi
