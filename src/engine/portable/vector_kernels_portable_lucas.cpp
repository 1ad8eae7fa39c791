// The strong Lucas test of 1 and 2 limbs on the portable lanes
// (lucas_vector.hpp).
#include <algorithm>
#include <cassert>

#include "engine/lucas_vector.hpp"
#include "engine/lucas_vector_kernels.hpp"
#include "engine/vector_lanes_portable.hpp"

namespace primi::vector_kernels {

const LucasKernels& portableLucasKernels() {
  static constexpr LucasKernels kKernels{
      {&lucasEach<PortableLanes, 1>, &lucasEach<PortableLanes, 2>}};
  return kKernels;
}

}  // namespace primi::vector_kernels
