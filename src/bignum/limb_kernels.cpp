#include "bignum/limb_kernels.hpp"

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

}  // namespace primi
