#include "bignum/limb_kernels.hpp"

#include <cassert>

#include "bignum/products_fast.hpp"
#include "bignum/reduction_fast.hpp"

namespace primi {

bool kernelPathAvailable(KernelPath path) {
  // Reads the processor's feature flags; the portable path runs everywhere.
  if (path == KernelPath::kPortable) return true;
#if defined(__x86_64__) && defined(__GNUC__)
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

KernelPath bestKernelPath() {
  return kernelPathAvailable(KernelPath::kAvx512) ? KernelPath::kAvx512 : KernelPath::kPortable;
}

LimbKernels selectLimbKernels(int limbWidth, KernelPath path) {
  // Gives the multiply and the three reductions instantiated for limbWidth.
  assert(limbWidth >= 5 && limbWidth <= 7 && kernelPathAvailable(path));
  LimbKernels kernels;
  kernels.limbWidth = limbWidth;
  kernels.path = path;
  kernels.multiply = fastMultiplyKernel(limbWidth, path);
  const FastReductions reductions = fastReductionKernels(limbWidth, path);
  kernels.reduceSquare = reductions.reduceSquare;
  kernels.reduceProduct = reductions.reduceProduct;
  kernels.reduceSquaringPhase = reductions.reduceSquaringPhase;
  kernels.reduceProductThenSquare = reductions.reduceProductThenSquare;
  return kernels;
}

}  // namespace primi
