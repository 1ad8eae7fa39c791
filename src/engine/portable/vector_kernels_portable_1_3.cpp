// The vector kernels of 1 to 3 limbs on the portable lanes (vector_kernel_table.hpp).
#include <cassert>

#include "engine/vector_kernel_table.hpp"
#include "engine/vector_lanes_portable.hpp"
#include "engine/witness_vector_kernels.hpp"

namespace primi::vector_kernels {
template struct Kernels<PortableLanes, 1>;
template struct KernelParts<PortableLanes, 1>;
template struct Kernels<PortableLanes, 2>;
template struct KernelParts<PortableLanes, 2>;
template struct Kernels<PortableLanes, 3>;
template struct KernelParts<PortableLanes, 3>;
}  // namespace primi::vector_kernels
