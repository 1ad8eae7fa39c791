// The proof of primality of words (word_primality.hpp) for up to sixteen
// candidates side by side, one per lane of 512-bit vectors, in the one- and
// two-limb Montgomery forms of the vector witness tests (witness_vector.hpp):
// the strong test to base 2 and the strong Lucas test with Selfridge's
// parameters, each with the verdict of its scalar form for every lane. The
// IFMA forms run only where the processor has AVX-512 IFMA
// (CpuFeatures::avx512ifma); nothing here checks it.
#pragma once

#include <cstdint>

#include "engine/witness_engine.hpp"

namespace primi {

// The lanes of one call.
inline constexpr int kWordLanes = kEngineLanes;

// Bit i of the result is whether c[i]->p is a strong probable prime to base
// 2; reads c[0..count-1], each of 1 or 2 limbs with p < 2^64, and 1 <= count
// <= 16.
std::uint32_t vectorStrongToTwoEach(const VectorCandidate* const* c, int count);

// Bit i of the result is whether c[i]->p passes the strong Lucas test with
// D = d[i] (Selfridge's D of p: selfridgeD(p), not 0) and Q = (1 - D) / 4;
// reads c[0..count-1] as above and d[0..count-1].
std::uint32_t vectorLucasEach(const VectorCandidate* const* c, const std::int64_t* d, int count);

namespace vector_kernels {

// A kernel of L limbs: lane[0..15], all of L limbs, and d[0..15] (the Lucas
// test's D, unread by the test to base 2), of which the first `used` (1..16)
// are the call's own, the others a copy of the first.
using WordKernel = std::uint32_t (*)(const VectorCandidate* const* lane, const std::int64_t* d,
                                     int used);

// The kernels of one kind of lanes, [L - 1] for L limbs.
struct WordKernels {
  WordKernel strongToTwo[2];
  WordKernel lucas[2];
};

// Those of the vector unit's lanes (null where the build has no IFMA path),
// and those of the portable lanes, which only the tests link.
const WordKernels& ifmaWordKernels();
const WordKernels& portableWordKernels();

// The candidates c[0..count-1] (1 <= count <= 16) by limb count through
// byLimbs, with d[0..count-1] where d is not null: bit i for c[i].
std::uint32_t eachWordCandidate(const WordKernel (&byLimbs)[2], const VectorCandidate* const* c,
                                const std::int64_t* d, int count);

}  // namespace vector_kernels

}  // namespace primi
