// The vector kernels of 7 to 8 limbs on the portable lanes (vector_kernel_table.hpp).
#include <cassert>

#include "engine/vector_kernel_table.hpp"
#include "engine/vector_lanes_portable.hpp"
#include "engine/witness_vector_kernels.hpp"

namespace primi::vector_kernels {
template struct Kernels<PortableLanes, 7>;
template struct KernelParts<PortableLanes, 7>;
template struct Kernels<PortableLanes, 8>;
template struct KernelParts<PortableLanes, 8>;
}  // namespace primi::vector_kernels
