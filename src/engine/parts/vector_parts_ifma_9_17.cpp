// The kernels' parts of 9 to 17 limbs on the IFMA lanes (vector_kernel_table.hpp).
#include <cassert>

#include "engine/vector_arch.hpp"
#include "engine/vector_kernel_table.hpp"

#if PRIMI_HAS_IFMA_PATH
#include <immintrin.h>

#include "engine/ifma_target_begin.hpp"
#include "engine/vector_lanes_ifma.hpp"
#include "engine/witness_vector_kernels.hpp"

namespace primi::vector_kernels {
template struct KernelParts<IfmaLanes, 9>;
template struct KernelParts<IfmaLanes, 10>;
template struct KernelParts<IfmaLanes, 11>;
template struct KernelParts<IfmaLanes, 12>;
template struct KernelParts<IfmaLanes, 13>;
template struct KernelParts<IfmaLanes, 14>;
template struct KernelParts<IfmaLanes, 15>;
template struct KernelParts<IfmaLanes, 16>;
template struct KernelParts<IfmaLanes, 17>;
}  // namespace primi::vector_kernels

#include "engine/ifma_target_end.hpp"
#endif
