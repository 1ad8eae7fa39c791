// The strong Lucas test with Selfridge's parameters (word_primality.hpp) of
// up to sixteen candidates below 2^64 side by side, one per lane of 512-bit
// vectors, in the one- and two-limb Montgomery forms of the vector witness
// tests (witness_vector.hpp): the same verdict as isStrongLucasProbablePrime
// for every lane. The IFMA form runs only where the processor has AVX-512
// IFMA (CpuFeatures::avx512ifma); nothing here checks it.
#pragma once

#include <cstdint>

#include "engine/witness_engine.hpp"

namespace primi {

// The lanes of one call.
inline constexpr int kLucasLanes = 16;

// Bit i of the result is whether c[i]->p passes the strong Lucas test with
// D = d[i] (Selfridge's D of p: selfridgeD(p), not 0) and Q = (1 - D) / 4;
// reads c[0..count-1], each of 1 or 2 limbs with p < 2^64, and
// d[0..count-1], 1 <= count <= 16.
std::uint32_t vectorLucasEach(const VectorCandidate* const* c, const std::int64_t* d, int count);

namespace vector_kernels {

// The kernels of one kind of lanes, by limb count: byLimbs[L - 1] takes
// lane[0..15], all of L limbs, and d[0..15], of which the first `used`
// (1..16) are the call's own, the others a copy of the first.
struct LucasKernels {
  std::uint32_t (*byLimbs[2])(const VectorCandidate* const* lane, const std::int64_t* d, int used);
};

// Those of the vector unit's lanes (null where the build has no IFMA path),
// and those of the portable lanes, which only the tests link.
const LucasKernels& ifmaLucasKernels();
const LucasKernels& portableLucasKernels();

// vectorLucasEach on the lanes of `kernels`.
std::uint32_t lucasEachCandidate(const LucasKernels& kernels, const VectorCandidate* const* c,
                                 const std::int64_t* d, int count);

}  // namespace vector_kernels

}  // namespace primi
