// The proof of primality of words of 1 and 2 limbs on the IFMA lanes
// (word_vector.hpp).
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>

#include "engine/vector_arch.hpp"
#include "engine/word_vector.hpp"

#if PRIMI_HAS_IFMA_PATH
#include <immintrin.h>

#include "engine/ifma_target_begin.hpp"
#include "engine/vector_lanes_ifma.hpp"
#include "engine/word_vector_kernels.hpp"

namespace primi::vector_kernels {
// Explicit instantiation inside the target region makes the compiler emit these bodies with the
// AVX-512 IFMA instructions; after ifma_target_end.hpp the same templates would be built for the
// default target.
template std::uint32_t strongToTwoEach<IfmaLanes, 1>(const VectorCandidate* const*,
                                                     const std::int64_t*, int);
template std::uint32_t strongToTwoEach<IfmaLanes, 2>(const VectorCandidate* const*,
                                                     const std::int64_t*, int);
template std::uint32_t lucasEach<IfmaLanes, 1>(const VectorCandidate* const*, const std::int64_t*,
                                               int);
template std::uint32_t lucasEach<IfmaLanes, 2>(const VectorCandidate* const*, const std::int64_t*,
                                               int);
}  // namespace primi::vector_kernels

#include "engine/ifma_target_end.hpp"
#endif

namespace primi::vector_kernels {

// Defined after the region closes, so fetching the table needs no AVX-512; only calling one of its
// entries does.
const WordKernels& ifmaWordKernels() {
#if PRIMI_HAS_IFMA_PATH
  // Each row is ordered by limb count, so index 0 holds the one-limb kernel and index 1 the
  // two-limb one. The table is a constant with static storage, so the returned reference stays
  // valid.
  static constexpr WordKernels kKernels{
      {&strongToTwoEach<IfmaLanes, 1>, &strongToTwoEach<IfmaLanes, 2>},
      {&lucasEach<IfmaLanes, 1>, &lucasEach<IfmaLanes, 2>}};
#else
  static constexpr WordKernels kKernels{};
#endif
  return kKernels;
}

}  // namespace primi::vector_kernels
