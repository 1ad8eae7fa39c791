// Every path of the limb kernels that this machine can run, the portable one
// first, so that a test covers each of them.
#pragma once

#include <vector>

#include "bignum/limb_kernels.hpp"

namespace primi::testing {

inline std::vector<KernelPath> availableKernelPaths() {
  std::vector<KernelPath> paths{KernelPath::kPortable};
  if (kernelPathAvailable(KernelPath::kAvx512)) paths.push_back(KernelPath::kAvx512);
  return paths;
}

}  // namespace primi::testing
