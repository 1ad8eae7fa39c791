// The strong Lucas test of 1 and 2 limbs on the IFMA lanes (lucas_vector.hpp).
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>

#include "engine/lucas_vector.hpp"
#include "engine/vector_arch.hpp"

#if PRIMI_HAS_IFMA_PATH
#include <immintrin.h>

#include "engine/ifma_target_begin.hpp"
#include "engine/lucas_vector_kernels.hpp"
#include "engine/vector_lanes_ifma.hpp"

namespace primi::vector_kernels {
template std::uint32_t lucasEach<IfmaLanes, 1>(const VectorCandidate* const*, const std::int64_t*,
                                               int);
template std::uint32_t lucasEach<IfmaLanes, 2>(const VectorCandidate* const*, const std::int64_t*,
                                               int);
}  // namespace primi::vector_kernels

#include "engine/ifma_target_end.hpp"
#endif

namespace primi::vector_kernels {

const LucasKernels& ifmaLucasKernels() {
#if PRIMI_HAS_IFMA_PATH
  static constexpr LucasKernels kKernels{{&lucasEach<IfmaLanes, 1>, &lucasEach<IfmaLanes, 2>}};
#else
  static constexpr LucasKernels kKernels{};
#endif
  return kKernels;
}

}  // namespace primi::vector_kernels
