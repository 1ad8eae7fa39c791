// The proof of primality of words of 1 and 2 limbs on the portable lanes
// (word_vector.hpp).
#include <algorithm>
#include <cassert>

#include "engine/vector_lanes_portable.hpp"
#include "engine/word_vector.hpp"
#include "engine/word_vector_kernels.hpp"

namespace primi::vector_kernels {

const WordKernels& portableWordKernels() {
  static constexpr WordKernels kKernels{
      {&strongToTwoEach<PortableLanes, 1>, &strongToTwoEach<PortableLanes, 2>},
      {&lucasEach<PortableLanes, 1>, &lucasEach<PortableLanes, 2>}};
  return kKernels;
}

}  // namespace primi::vector_kernels
