// The vector kernels of 11 and 12 limbs on the IFMA lanes (vector_kernel_table.hpp).
#include <cassert>

#include "engine/vector_arch.hpp"
#include "engine/vector_kernel_table.hpp"

#if PRIMI_HAS_IFMA_PATH
#include <immintrin.h>

#include "engine/ifma_target_begin.hpp"
#include "engine/vector_lanes_ifma.hpp"
#include "engine/witness_vector_kernels.hpp"

namespace primi::vector_kernels {
template struct Kernels<IfmaLanes, 11>;
template struct Kernels<IfmaLanes, 12>;
}  // namespace primi::vector_kernels

#include "engine/ifma_target_end.hpp"
#endif
