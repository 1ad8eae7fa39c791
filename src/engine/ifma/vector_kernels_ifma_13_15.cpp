// The vector kernels of 13 to 15 limbs on the IFMA lanes (vector_kernel_table.hpp).
#include <cassert>

#include "engine/vector_arch.hpp"
#include "engine/vector_kernel_table.hpp"

#if PRIMI_HAS_IFMA_PATH
#include <immintrin.h>

#include "engine/ifma_target_begin.hpp"
#include "engine/vector_lanes_ifma.hpp"
#include "engine/witness_vector_kernels.hpp"

namespace primi::vector_kernels {
template struct Kernels<IfmaLanes, 13>;
template struct Kernels<IfmaLanes, 14>;
template struct Kernels<IfmaLanes, 15>;
// The parts beside the kernels whose products they call, in the builds
// that run them (PRIMI_VECTOR_PARTS): the program leaves them out.
#if PRIMI_VECTOR_PARTS
template struct KernelParts<IfmaLanes, 13>;
template struct KernelParts<IfmaLanes, 14>;
template struct KernelParts<IfmaLanes, 15>;
#endif
}  // namespace primi::vector_kernels

#include "engine/ifma_target_end.hpp"
#endif
