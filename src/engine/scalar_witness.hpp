// The scalar form of the witness engine: plain C++ on 64-bit words with
// 128-bit products, one instance per word count N = 1..14 and range of
// values (loose or tight, from the top bits of p), chosen once per candidate.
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

struct ScalarForm {
  // Reads c.words, c.p and c.pInverse; writes c.one, c.minusOne, c.rSquared.
  void (*completeConstants)(BinaryCandidate& c);
  // The strong test of c.p to the base a, 2 <= a < 2^64.
  bool (*passes)(const BinaryCandidate& c, std::uint64_t a);
  // Whether the strong tests to the bases a[0..count-1] all pass.
  bool (*allPass)(const BinaryCandidate& c, const std::uint64_t* a, int count);
};

// The form for the candidate c: reads c.words and c.p.
const ScalarForm& scalarForm(const BinaryCandidate& c);

// The index of the form for c among the 2 kMaxCandidateWords forms, 2 (words
// - 1) + tight: reads c.words and c.p.
std::size_t scalarFormIndex(const BinaryCandidate& c);

// The parts of the form for the tests (primi_engine_parts).
struct ScalarParts {
  // r[0..words-1] = x y R^-1 mod p and the square x x R^-1 mod p, for
  // x[0..words-1] and y[0..words-1] within the bound of the range (below 2p
  // where loose, below p where tight), R = 2^(64 words); within it.
  void (*product)(const BinaryCandidate& c, const std::uint64_t* x, const std::uint64_t* y,
                  std::uint64_t* r);
  void (*square)(const BinaryCandidate& c, const std::uint64_t* x, std::uint64_t* r);
};

// The parts for the candidate c: reads what scalarForm reads.
const ScalarParts& scalarParts(const BinaryCandidate& c);

// The power alone, for the tests and the fuzz targets (primi_engine_parts):
// writes a^d mod p, below p, into r[0..c.words-1], for any d of c.d[0..]
// with c.dBits >= 1 bits (bit dBits - 1 set), 2 <= a < 2^64; reads what
// scalarForm reads.
void scalarPower(const BinaryCandidate& c, std::uint64_t a, std::uint64_t* r);

namespace scalar_kernels {

// The form of N words in the range kTight; the members are defined in
// scalar_witness_kernels.hpp and instantiated in the units named above.
template <int N, bool kTight>
struct Kernels {
  static void completeConstants(BinaryCandidate& c);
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
