/*
 * Runs the strong Lucas test on a mixed batch of one- and two-limb candidates by sorting them into
 * lanes of one limb count, calling that count's kernel and putting the verdict bits back in the
 * caller's order.
 */
#include "engine/lucas_vector.hpp"

#include <cassert>

namespace primi {

namespace vector_kernels {

std::uint32_t lucasEachCandidate(const LucasKernels& kernels, const VectorCandidate* const* c,
                                 const std::int64_t* d, int count) {
  assert(count >= 1 && count <= kLucasLanes);
  std::uint32_t passes = 0;
  // The lanes of each limb count together, the unused ones a copy of the
  // first.
  for (int limbs = 1; limbs <= 2; ++limbs) {
    const VectorCandidate* lane[kLucasLanes];
    std::int64_t laneD[kLucasLanes];
    int from[kLucasLanes];
    int used = 0;
    for (int i = 0; i < count; ++i) {
      assert(c[i]->limbs == 1 || c[i]->limbs == 2);
      if (c[i]->limbs != limbs) continue;
      lane[used] = c[i];
      laneD[used] = d[i];
      from[used++] = i;
    }
    // An empty group must stop here, since the padding below reads lane[0].
    if (used == 0) continue;
    for (int k = used; k < kLucasLanes; ++k) {
      lane[k] = lane[0];
      laneD[k] = laneD[0];
    }
    const std::uint32_t got = kernels.byLimbs[limbs - 1](lane, laneD, used);
    // Bits of padded lanes are ignored. With limb counts 1, 2, 1 the first pass has from = {0, 2},
    // so bit 1 of got becomes bit 2 of passes.
    for (int k = 0; k < used; ++k) {
      if ((got >> k & 1) != 0) passes |= std::uint32_t{1} << from[k];
    }
  }
  return passes;
}

}  // namespace vector_kernels

std::uint32_t vectorLucasEach(const VectorCandidate* const* c, const std::int64_t* d, int count) {
  return vector_kernels::lucasEachCandidate(vector_kernels::ifmaLucasKernels(), c, d, count);
}

}  // namespace primi
