// The vector kernels of 13 to 17 limbs on the portable lanes (vector_kernel_table.hpp).
#include <cassert>

#include "engine/vector_kernel_table.hpp"
#include "engine/vector_lanes_portable.hpp"
#include "engine/witness_vector_kernels.hpp"

namespace primi::vector_kernels {
template struct Kernels<PortableLanes, 13>;
template struct KernelParts<PortableLanes, 13>;
template struct Kernels<PortableLanes, 14>;
template struct KernelParts<PortableLanes, 14>;
template struct Kernels<PortableLanes, 15>;
template struct KernelParts<PortableLanes, 15>;
template struct Kernels<PortableLanes, 16>;
template struct KernelParts<PortableLanes, 16>;
template struct Kernels<PortableLanes, 17>;
template struct KernelParts<PortableLanes, 17>;
}  // namespace primi::vector_kernels
