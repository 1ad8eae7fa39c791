#include "engine/word_vector.hpp"

#include <cassert>

namespace primi {

namespace vector_kernels {

std::uint32_t eachWordCandidate(const WordKernel (&byLimbs)[2], const VectorCandidate* const* c,
                                const std::int64_t* d, int count) {
  assert(count >= 1 && count <= kWordLanes);
  std::uint32_t passes = 0;
  // The lanes of each limb count together, the unused ones a copy of the
  // first.
  for (int limbs = 1; limbs <= 2; ++limbs) {
    const VectorCandidate* lane[kWordLanes];
    std::int64_t laneD[kWordLanes] = {};
    int from[kWordLanes];
    int used = 0;
    for (int i = 0; i < count; ++i) {
      assert(c[i]->limbs == 1 || c[i]->limbs == 2);
      if (c[i]->limbs != limbs) continue;
      lane[used] = c[i];
      if (d != nullptr) laneD[used] = d[i];
      from[used++] = i;
    }
    if (used == 0) continue;
    for (int k = used; k < kWordLanes; ++k) {
      lane[k] = lane[0];
      laneD[k] = laneD[0];
    }
    const std::uint32_t got = byLimbs[limbs - 1](lane, laneD, used);
    for (int k = 0; k < used; ++k) {
      if ((got >> k & 1) != 0) passes |= std::uint32_t{1} << from[k];
    }
  }
  return passes;
}

}  // namespace vector_kernels

std::uint32_t vectorStrongToTwoEach(const VectorCandidate* const* c, int count) {
  return vector_kernels::eachWordCandidate(vector_kernels::ifmaWordKernels().strongToTwo, c,
                                           nullptr, count);
}

std::uint32_t vectorLucasEach(const VectorCandidate* const* c, const std::int64_t* d, int count) {
  return vector_kernels::eachWordCandidate(vector_kernels::ifmaWordKernels().lucas, c, d, count);
}

}  // namespace primi
