// The kernels' parts of 1 to 8 limbs on the IFMA lanes (vector_kernel_table.hpp).
#include <cassert>

#include "engine/vector_arch.hpp"
#include "engine/vector_kernel_table.hpp"

#if PRIMI_HAS_IFMA_PATH
#include <immintrin.h>

#include "engine/ifma_target_begin.hpp"
#include "engine/vector_lanes_ifma.hpp"
#include "engine/witness_vector_kernels.hpp"

namespace primi::vector_kernels {
template struct KernelParts<IfmaLanes, 1>;
template struct KernelParts<IfmaLanes, 2>;
template struct KernelParts<IfmaLanes, 3>;
template struct KernelParts<IfmaLanes, 4>;
template struct KernelParts<IfmaLanes, 5>;
template struct KernelParts<IfmaLanes, 6>;
template struct KernelParts<IfmaLanes, 7>;
template struct KernelParts<IfmaLanes, 8>;
}  // namespace primi::vector_kernels

#include "engine/ifma_target_end.hpp"
#endif
