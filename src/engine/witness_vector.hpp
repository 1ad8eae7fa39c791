// The witness tests in 512-bit vectors of eight 52-bit limb numbers, one per
// lane, multiplied by the 52-bit multiply-adds of AVX-512 IFMA in Montgomery
// arithmetic with R = 2^(52 L). Two forms:
// - the same candidate in every lane: the strong tests of one candidate to up
//   to 24 bases, eight per vector, several vectors side by side where L is
//   small;
// - a different candidate in each lane: lane i tests its own candidate to its
//   own base, the first witness of up to 16 candidates at once, two vectors
//   side by side where L is small.
// Both give the verdict of the strong test of the header witness_engine.hpp
// for every base: a base that is a multiple of p passes, and otherwise the
// test passes when a^d = +-1 or a^(2^r d) = -1 (mod p) for some 1 <= r < s.
//
// The forms run only where the processor has AVX-512 IFMA
// (CpuFeatures::avx512ifma); nothing here checks it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/witness_engine.hpp"

namespace primi {

// The bases of the vector forms are below this, one limb with room for the
// quotient of a product by a base (witnesses have at most 14 digits).
inline constexpr std::uint64_t kVectorBaseBound = std::uint64_t{1} << 48;

// Bases of one call of the same-candidate form: three vectors of eight.
inline constexpr int kMaxVectorBases = 24;
static_assert(kMaxVectorBases == kFurtherBases);

// Reads c.words, c.p[0..words-1], c.d, c.dBits and c.s (p odd, p >= 3, d odd
// with p - 1 = 2^s d); writes v.
void prepareVectorCandidate(const BinaryCandidate& c, VectorCandidate& v);

// The same candidate in every lane: bit i of the result is whether the strong
// test of c.p to the base a[i] passes; reads a[0..count-1], 1 <= count <= 24,
// 2 <= a[i] < 2^48.
std::uint32_t vectorPassMask(const VectorCandidate& c, const std::uint64_t* a, int count);

// A different candidate in each lane: bit i of the result is whether the
// strong test of c[i]->p to the base a[i] passes; reads c[0..count-1] and
// a[0..count-1], 1 <= count <= kEngineLanes (16), 2 <= a[i] < 2^48. The
// candidates may differ in size.
std::uint32_t vectorPassEach(const VectorCandidate* const* c, const std::uint64_t* a, int count);

// Witnesses 2 to 25 of several candidates: bit i of the result is whether
// the strong tests of c[i]->p to every base a[i][0..23] pass; reads
// c[0..count-1] and a[i][0..23], 1 <= count <= kEngineLanes (16),
// 2 <= a[i][j] < 2^48. Where one candidate fills too little of a vector
// (up to 3 limbs), two candidates of one limb count go side by side.
std::uint32_t vectorAllPassEach(const VectorCandidate* const* c, const std::uint64_t* const* a,
                                int count);

// A proof of primality below 2^64 by strong tests: J. Sinclair's seven bases
// (2011), which no composite below 2^64 passes all of (checked against the
// strong pseudoprimes to base 2 below 2^64 of J. Feitsma and W. Galway's
// table). Every base is below the candidates it proves, so none is a multiple.
inline constexpr int kWordProofBaseCount = 7;
inline constexpr std::array<std::uint64_t, kWordProofBaseCount> kWordProofBases = {
    2, 325, 9375, 28178, 450775, 9780504, 1795265022};
inline constexpr std::uint64_t kWordProofLeast = kWordProofBases[kWordProofBaseCount - 1] + 1;

// Bit i of the result: whether c[i]->p is prime, for kWordProofLeast <= p <
// 2^64 (the proof's seven bases, one candidate to a vector and several
// vectors side by side); reads c[0..count-1], 1 <= count <= kEngineLanes.
std::uint32_t vectorProveEach(const VectorCandidate* const* c, int count);

// The powers alone, for the tests (the library primi_engine_parts, which the
// program does not link): power[i][0..L-1] = a[i]^d mod p (below p) in
// 52-bit limbs, with L = c.limbs (c[i]->limbs); same bounds on the arguments
// as above.
using VectorPower = std::array<std::uint64_t, kMaxVectorLimbs>;
void vectorPowerSame(const VectorCandidate& c, const std::uint64_t* a, int count,
                     VectorPower* power);
void vectorPowerEach(const VectorCandidate* const* c, const std::uint64_t* a, int count,
                     VectorPower* power);

}  // namespace primi
