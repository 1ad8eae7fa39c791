#include "engine/witness_engine.hpp"

#include <cassert>
#include <cstring>

#include "engine/montgomery.hpp"
#include "engine/montgomery_constants.hpp"
#include "engine/scalar_witness.hpp"
#include "engine/witness_vector.hpp"
#include "engine/word_primality.hpp"

namespace primi {

void splitCandidate(BinaryCandidate& c) {
  const int n = c.words;
  assert(n >= 1 && n <= kMaxCandidateWords);
  assert(c.p[static_cast<std::size_t>(n - 1)] != 0 && (c.p[0] & 1) == 1);
  assert(n > 1 || c.p[0] >= 3);
  if (n == 1) {
    // Candidates of up to 19 digits, most of those of the searches: in
    // straight code, which took half the time of the loops below.
    const Word pLess1 = c.p[0] - 1;
    c.s = __builtin_ctzll(pLess1);
    // The arrays go whole from values made here, in one plain store a word:
    // clears of the upper words alone were built as string stores, slow to
    // start.
    std::array<Word, kMaxCandidateWords> p{};
    std::array<Word, kMaxCandidateWords> d{};
    p[0] = c.p[0];
    d[0] = pLess1 >> c.s;
    c.p = p;
    c.d = d;
    c.dBits = 64 - __builtin_clzll(d[0]);
    return;
  }
  // Word k of p - 1: p is odd, so p - 1 takes no borrow and is not 0.
  const auto pLess1 = [&c, n](int k) -> Word {
    if (k >= n) return 0;
    const Word word = c.p[static_cast<std::size_t>(k)];
    return k == 0 ? word - 1 : word;
  };
  // p - 1 = 2^s d.
  int low = 0;
  while (pLess1(low) == 0) ++low;
  const int shift = __builtin_ctzll(pLess1(low));
  c.s = 64 * low + shift;
  // d has at most n - low words.
  int top = 0;
  for (int i = 0; i < n - low; ++i) {
    const Word here = pLess1(i + low) >> shift;
    const Word next = shift > 0 ? pLess1(i + low + 1) << (64 - shift) : 0;
    c.d[static_cast<std::size_t>(i)] = here | next;
    if ((here | next) != 0) top = i;
  }
  // The upper words from a copy of zeros: the compiler builds a clear of
  // them as a string store, slow to start, and a copy as a call.
  static constexpr std::array<Word, kMaxCandidateWords> kNoWords{};
  const auto zerosFrom = [](Word* to, int from) {
    std::memcpy(to + from, kNoWords.data(),
                sizeof(Word) * static_cast<std::size_t>(kMaxCandidateWords - from));
  };
  zerosFrom(c.d.data(), n - low);
  c.dBits = 64 * top + 64 - __builtin_clzll(c.d[static_cast<std::size_t>(top)]);
  zerosFrom(c.p.data(), n);
}

namespace {

// pInverse and the constants of the scalar form.
void completeScalarConstants(BinaryCandidate& c) {
  c.pInverse = negatedInverse(c.p[0]);
  for (int i = c.words; i < kMaxCandidateWords; ++i) {
    const auto k = static_cast<std::size_t>(i);
    c.one[k] = 0;
    c.minusOne[k] = 0;
    c.rSquared[k] = 0;
  }
  const int words = scalarWords(c);
  montgomeryResidues(c.p.data(), c.words, words, c.one.data(), c.rSquared.data());
  // p - (R mod p), R mod p < p.
  Word borrow = 0;
  for (int i = 0; i < words; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const Word d = c.p[k] - c.one[k];
    const Word b1 = c.p[k] < c.one[k] ? 1 : 0;
    c.minusOne[k] = d - borrow;
    borrow = b1 | (d < borrow ? 1 : 0);
  }
  assert(borrow == 0);
}

// Whether the vector forms take c: bits(p) + 2 <= 52 * 17.
bool fitsVectorForm(const BinaryCandidate& c) {
  const int n = c.words;
  const int bits = 64 * n - __builtin_clzll(c.p[static_cast<std::size_t>(n - 1)]);
  return bits + 2 <= 52 * kMaxVectorLimbs;
}

}  // namespace

void completeBinaryCandidate(BinaryCandidate& c, bool withVectorForm) {
  splitCandidate(c);
  completeScalarConstants(c);
  if (withVectorForm && fitsVectorForm(c)) {
    prepareVectorCandidate(c, c.vector);
  } else {
    c.vector = VectorCandidate{};
  }
}

WitnessEngine::WitnessEngine(const CpuFeatures& cpu) : vectors_(cpu.avx512ifma) {}

void WitnessEngine::complete(BinaryCandidate& c) const {
  splitCandidate(c);
  if (vectors_ && fitsVectorForm(c)) {
    prepareVectorCandidate(c, c.vector);
  } else {
    completeScalarConstants(c);
    c.vector.limbs = 0;
  }
}

bool WitnessEngine::passes(const BinaryCandidate& c, std::uint64_t a) const {
  return scalarForm(c).passes(c, a);
}

// A prime passes every strong test, a base that is a multiple of it among
// them: below 2^64, where a proof shows a number prime, it stands for the
// tests of a prime, and only a composite runs them. Where the vector forms
// run, the proof is the strong tests to the seven bases of kWordProofBases,
// one candidate to a vector and six vectors side by side: a third of the
// vectors of the 24 tests, which two candidates fill side by side (a list of
// 2000 primes of 13 digits took a fifth less than with the tests). Elsewhere
// isPrimeWord proves, except where the vector forms take the candidate in one
// 52-bit limb below the proof's bases: there the tests, eight to a vector,
// cost less than isPrimeWord.
bool WitnessEngine::allPassOrProven(const BinaryCandidate& c, const std::uint64_t* a,
                                    int count) const {
  if (provesByVectors(c)) {
    const VectorCandidate* v = &c.vector;
    if (vectorProveEach(&v, 1) != 0) return true;
  } else if (proves(c) && isPrimeWord(c.p[0])) {
    return true;
  }
  return allPass(c, a, count);
}

bool WitnessEngine::proves(const BinaryCandidate& c) const {
  return c.words == 1 && !(vectors_ && c.vector.limbs == 1);
}

bool WitnessEngine::provesByVectors(const BinaryCandidate& c) const {
  return vectors_ && c.words == 1 && c.vector.limbs != 0 && c.p[0] >= kWordProofLeast;
}

std::uint32_t WitnessEngine::allPassOrProvenEach(const BinaryCandidate* const* c,
                                                 const std::uint64_t* const* a, int count) const {
  assert(count >= 0 && count <= kEngineLanes);
  std::uint32_t passed = 0;
  // The candidates that the vector forms test, in the order of i.
  const VectorCandidate* lanes[kEngineLanes];
  const std::uint64_t* bases[kEngineLanes];
  int from[kEngineLanes];
  int used = 0;
  // The candidates of the vector proof, in the order of i.
  const VectorCandidate* proofs[kEngineLanes];
  int proofFrom[kEngineLanes];
  int proofCount = 0;
  for (int i = 0; i < count; ++i) {
    if (provesByVectors(*c[i])) {
      proofs[proofCount] = &c[i]->vector;
      proofFrom[proofCount++] = i;
    } else if (proves(*c[i]) && isPrimeWord(c[i]->p[0])) {
      passed |= std::uint32_t{1} << i;
    } else if (vectors_ && c[i]->vector.limbs != 0) {
      lanes[used] = &c[i]->vector;
      bases[used] = a[i];
      from[used++] = i;
    } else if (scalarForm(*c[i]).allPass(*c[i], a[i], kFurtherBases)) {
      passed |= std::uint32_t{1} << i;
    }
  }
  // The composites the proof finds run their tests with the others.
  const std::uint32_t proven = proofCount == 0 ? 0 : vectorProveEach(proofs, proofCount);
  for (int k = 0; k < proofCount; ++k) {
    const int i = proofFrom[k];
    if ((proven >> k & 1) != 0) {
      passed |= std::uint32_t{1} << i;
    } else {
      lanes[used] = &c[i]->vector;
      bases[used] = a[i];
      from[used++] = i;
    }
  }
  if (used == 0) return passed;
  const std::uint32_t lanePassed = vectorAllPassEach(lanes, bases, used);
  for (int k = 0; k < used; ++k) {
    if ((lanePassed >> k & 1) != 0) passed |= std::uint32_t{1} << from[k];
  }
  return passed;
}

bool WitnessEngine::allPass(const BinaryCandidate& c, const std::uint64_t* a, int count) const {
  assert(count >= 0 && count <= kMaxVectorBases);
  if (count == 0) return true;
  if (vectors_ && c.vector.limbs != 0) {
    // Every base is tested: the candidates that reach this are nearly all
    // primes, which pass every one.
    return vectorPassMask(c.vector, a, count) == (std::uint32_t{1} << count) - 1;
  }
  return scalarForm(c).allPass(c, a, count);
}

std::uint32_t WitnessEngine::passEach(const BinaryCandidate* const* c, const std::uint64_t* a,
                                      int count) const {
  assert(count >= 0 && count <= kEngineLanes);
  std::uint32_t passed = 0;
  // The lanes of the vector form, in the order of i; the others run alone.
  const VectorCandidate* lanes[kEngineLanes];
  std::uint64_t bases[kEngineLanes];
  int from[kEngineLanes];
  int used = 0;
  for (int i = 0; i < count; ++i) {
    if (vectors_ && c[i]->vector.limbs != 0) {
      lanes[used] = &c[i]->vector;
      bases[used] = a[i];
      from[used++] = i;
    } else if (scalarForm(*c[i]).passes(*c[i], a[i])) {
      passed |= 1u << i;
    }
  }
  if (used == 0) return passed;
  const std::uint32_t lanePassed = vectorPassEach(lanes, bases, used);
  for (int k = 0; k < used; ++k) {
    if ((lanePassed >> k & 1) != 0) passed |= 1u << from[k];
  }
  return passed;
}

}  // namespace primi
