// The vector kernels of 11 to 12 limbs on the portable lanes (vector_kernel_table.hpp).
#include <cassert>

#include "engine/vector_kernel_table.hpp"
#include "engine/vector_lanes_portable.hpp"
#include "engine/witness_vector_kernels.hpp"

namespace primi::vector_kernels {
template struct Kernels<PortableLanes, 11>;
template struct KernelParts<PortableLanes, 11>;
template struct Kernels<PortableLanes, 12>;
template struct KernelParts<PortableLanes, 12>;
}  // namespace primi::vector_kernels
