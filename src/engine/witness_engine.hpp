// The witness tests of the large-number search in binary Montgomery
// arithmetic. A candidate p of 13 to 251 digits in 64-bit words is completed
// once, with d = (p - 1) / 2^s and its Montgomery constants; then each witness
// test is the strong test of p to the base a. Every test gives the verdict of
// the straightforward test of the limbs of base 10^k for the same witness;
// only the values inside the power differ.
//
// A strong test of p to the base a (2 <= a < 10^14; a may exceed p when p has
// 13 or 14 digits) passes when a is a multiple of p, when a^d = 1 or
// a^d = p - 1 (mod p), or when a^(2^r d) = p - 1 (mod p) for some 1 <= r < s.
#pragma once

#include <array>
#include <cstdint>

#include "platform/cpu_features.hpp"

namespace primi {

// 64-bit words of a candidate: p < 10^251 < 2^834 <= 2^(64 * 14 - 2), so that
// every candidate of 14 words is in the scalar form's loose range.
inline constexpr int kMaxCandidateWords = 14;

// Candidates whose first witness tests run side by side: the lanes of two
// 512-bit vectors of 64-bit words, which go through each product together
// where one alone would leave the multiplier waiting on its own chain.
inline constexpr int kEngineLanes = 16;

// The bases of each candidate of allPassOrProvenEach: witnesses 2 to 25.
inline constexpr int kFurtherBases = 24;

// The bits of a limb of the vector forms: the multiply-adds of AVX-512 IFMA
// take 52-bit operands.
inline constexpr int kLimbBits = 52;

// 52-bit limbs of a candidate for the vector forms, with two bits to spare
// (4p < R keeps every Montgomery product of two values below 2p below 2p
// again, without a final subtraction): p < 10^251 < 2^834, and
// 834 + 2 <= 52 * 17.
inline constexpr int kMaxVectorLimbs = 17;

inline constexpr std::uint64_t kLimbMask52 = (std::uint64_t{1} << kLimbBits) - 1;

// Up to this many limbs a vector candidate carries R mod p and R^2 mod p.
// Above, the kernels work out R mod p from p by products by a limb, and
// bring their bases into Montgomery form as R mod p times a limb, so that
// the set-up of a candidate takes no long division.
inline constexpr int kMaxResidueLimbs = 2;

// What the vector forms need of one candidate: fixed size, trivially
// copyable. Limbs are least significant first; limbs above `limbs` are 0.
struct VectorCandidate {
  int limbs = 0;                                   // L, 1..17: the least with bits(p) + 2 <= 52 L
  int dBits = 0;                                   // bit length of d, >= 1
  int s = 0;                                       // p - 1 = 2^s d, s >= 1
  std::uint64_t pInverse = 0;                      // -p^-1 mod 2^52
  std::array<std::uint64_t, kMaxVectorLimbs> p{};  // limbs below 2^52
  // R mod p and R^2 mod p, R = 2^(52 L), up to kMaxResidueLimbs limbs; 0 above.
  std::array<std::uint64_t, kMaxVectorLimbs> one{};
  std::array<std::uint64_t, kMaxVectorLimbs> rSquared{};
  std::array<std::uint64_t, kMaxCandidateWords> d{};  // d in 64-bit words
};

// One candidate in binary: fixed size, trivially copyable, owned by the search.
// Words are least significant first; words above `words` are 0.
struct BinaryCandidate {
  int words = 0;  // N, 1..14: p < 2^(64 N), p[N - 1] != 0; p < 2^(64 14 - 2)
  std::array<std::uint64_t, kMaxCandidateWords> p{};
  std::array<std::uint64_t, kMaxCandidateWords> d{};  // d = (p - 1) / 2^s, odd
  int dBits = 0;                                      // bit length of d, >= 1
  int s = 0;                                          // p - 1 = 2^s d, s >= 1
  std::uint64_t pInverse = 0;                         // -p^-1 mod 2^64
  // R mod p, R = 2^(64 W), W the scalar form's word count (scalarWords)
  std::array<std::uint64_t, kMaxCandidateWords> one{};
  std::array<std::uint64_t, kMaxCandidateWords> minusOne{};  // p - (R mod p)
  std::array<std::uint64_t, kMaxCandidateWords> rSquared{};  // R^2 mod p
  // The same candidate in 52-bit limbs where bits(p) + 2 <= 52 * 17 (every
  // candidate of the search) and the vector forms run; vector.limbs = 0
  // otherwise.
  VectorCandidate vector;
};

// Reads c.words and c.p[0..words-1] (odd, at least 3, p[words - 1] != 0);
// writes s, d[0..kMaxCandidateWords-1] and dBits of p - 1 = 2^s d, and zeros
// in p above `words`.
void splitCandidate(BinaryCandidate& c);

// Reads c.words and c.p[0..words-1] as splitCandidate does;
// writes every other field, with zeros in the words above `words`; the
// vector form only when withVectorForm (else c.vector.limbs = 0).
void completeBinaryCandidate(BinaryCandidate& c, bool withVectorForm = true);

class WitnessEngine {
 public:
  // Uses the vector forms that `cpu` has, the scalar form elsewhere.
  explicit WitnessEngine(const CpuFeatures& cpu);

  // Reads c.words and c.p[0..words-1] (odd, at least 3, p[words - 1] != 0,
  // the words above 0); writes what this engine's forms read: s, d and dBits,
  // then the vector form where the vector forms run, else pInverse and the
  // scalar constants (with c.vector.limbs = 0). The fields of the form that
  // does not run are left as they were.
  void complete(BinaryCandidate& c) const;

  // The strong test of c.p to the base a, 2 <= a < 10^14.
  bool passes(const BinaryCandidate& c, std::uint64_t a) const;

  // The strong tests of c.p to the bases a[0..count-1], count <= 24,
  // 2 <= a[i] < 10^14: whether every one passes. With IFMA, eight bases per
  // vector; else one after the other, up to the first that fails.
  bool allPass(const BinaryCandidate& c, const std::uint64_t* a, int count) const;

  // What allPass gives; for a candidate below 2^64 the proof that it is prime
  // stands for the tests where it is (a prime passes every one), unless the
  // tests cost less (one 52-bit limb in the vector forms, below the bases of
  // their proof).
  bool allPassOrProven(const BinaryCandidate& c, const std::uint64_t* a, int count) const;

  // Bit i, 0 <= i < count <= kEngineLanes: what allPassOrProven gives for
  // c[i] and the bases a[i][0..kFurtherBases-1]. With IFMA, candidates that fill too
  // little of a vector go two side by side, and their proofs six.
  std::uint32_t allPassOrProvenEach(const BinaryCandidate* const* c, const std::uint64_t* const* a,
                                    int count) const;

  // Lane i, 0 <= i < count <= kEngineLanes: the strong test of c[i]->p to the
  // base a[i], 2 <= a[i] < 10^14; the candidates may differ in size. Bit i of
  // the result: whether lane i passes. With IFMA, one candidate per lane of a
  // vector.
  std::uint32_t passEach(const BinaryCandidate* const* c, const std::uint64_t* a, int count) const;

  // Whether allPass and passEach run the vector forms.
  bool usesVectors() const { return vectors_; }

 private:
  // Whether allPassOrProven proves c prime where it is, before any test: by
  // the vector proof, or else by isPrimeWord.
  bool provesByVectors(const BinaryCandidate& c) const;
  bool proves(const BinaryCandidate& c) const;

  bool vectors_ = false;
};

}  // namespace primi
