/*
 * Runs a batch through the one- or two-limb kernel that fits each candidate and gathers the lane
 * verdicts into one mask in the caller's order.
 */
#include "engine/word_vector.hpp"

#include <cassert>

#include "engine/lanes_by_limbs.hpp"

namespace primi {

namespace vector_kernels {

std::uint32_t eachWordCandidate(const WordKernel (&byLimbs)[2], const VectorCandidate* const* c,
                                const std::int64_t* d, int count) {
  assert(count >= 1 && count <= kWordLanes);
  std::uint32_t passes = 0;
  lanesByLimbs(c, d, count,
               [&](int limbs, const VectorCandidate* const* lane, const std::int64_t* laneD,
                   int used, const int* from) {
                 assert(limbs == 1 || limbs == 2);
                 const std::uint32_t got = byLimbs[limbs - 1](lane, laneD, used);
                 for (int k = 0; k < used; ++k) {
                   // Lanes follow the grouping by limbs, so from[k] leads back to the caller's
                   // index: with from[0] = 3, lane 0 sets bit 3. Bits at `used` and above come
                   // from filler lanes and are dropped.
                   if ((got >> k & 1) != 0) passes |= std::uint32_t{1} << from[k];
                 }
               });
  return passes;
}

}  // namespace vector_kernels

// The base 2 kernels leave d unread, so null can stand for it.
std::uint32_t vectorStrongToTwoEach(const VectorCandidate* const* c, int count) {
  return vector_kernels::eachWordCandidate(vector_kernels::ifmaWordKernels().strongToTwo, c,
                                           nullptr, count);
}

std::uint32_t vectorLucasEach(const VectorCandidate* const* c, const std::int64_t* d, int count) {
  return vector_kernels::eachWordCandidate(vector_kernels::ifmaWordKernels().lucas, c, d, count);
}

}  // namespace primi
