// The vector kernels of 4 to 6 limbs on the portable lanes (vector_kernel_table.hpp).
#include <cassert>

#include "engine/vector_kernel_table.hpp"
#include "engine/vector_lanes_portable.hpp"
#include "engine/witness_vector_kernels.hpp"

namespace primi::vector_kernels {
template struct Kernels<PortableLanes, 4>;
template struct KernelParts<PortableLanes, 4>;
template struct Kernels<PortableLanes, 5>;
template struct KernelParts<PortableLanes, 5>;
template struct Kernels<PortableLanes, 6>;
template struct KernelParts<PortableLanes, 6>;
}  // namespace primi::vector_kernels
