// The vector kernels of 9 to 10 limbs on the portable lanes (vector_kernel_table.hpp).
#include <cassert>

#include "engine/vector_kernel_table.hpp"
#include "engine/vector_lanes_portable.hpp"
#include "engine/witness_vector_kernels.hpp"

namespace primi::vector_kernels {
template struct Kernels<PortableLanes, 9>;
template struct KernelParts<PortableLanes, 9>;
template struct Kernels<PortableLanes, 10>;
template struct KernelParts<PortableLanes, 10>;
}  // namespace primi::vector_kernels
