#include "platform/cpu_features.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace primi {

CpuFeatures readCpuFeatures() {
  CpuFeatures features;
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  features.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                    __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("fma");
  features.avx512ifma = features.avx512 && __builtin_cpu_supports("avx512ifma");
  features.bmi2 = __builtin_cpu_supports("bmi2");
  // Not every compiler names adx in __builtin_cpu_supports: cpuid leaf 7,
  // sub-leaf 0, EBX bit 19 (the call fails where the processor has no leaf 7).
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) features.adx = (ebx & (1u << 19)) != 0;
#endif
  return features;
}

}  // namespace primi
