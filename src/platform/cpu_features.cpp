#include "platform/cpu_features.hpp"

#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header is written for C, whose _Bool g++ takes as an extension and
// clang does not.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#define PRIMI_FEATURES_FROM_C_LIBRARY 1
#endif
#endif

namespace primi {

// The C library has asked the processor once already, as every process
// starts, and noted which features the operating system lets a program use
// (the vector registers saved on a switch): its record is read here. Asking
// again by cpuid would cost more than a short list: a virtual machine may
// trap every cpuid. Elsewhere the compiler's own record serves, which asks
// the processor itself.
CpuFeatures readCpuFeatures() {
  CpuFeatures features;
#if defined(PRIMI_FEATURES_FROM_C_LIBRARY)
  features.avx512 = CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512DQ) &&
                    CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL) &&
                    CPU_FEATURE_ACTIVE(FMA);
  features.avx512ifma = features.avx512 && CPU_FEATURE_ACTIVE(AVX512_IFMA);
#elif defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  features.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                    __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("fma");
  features.avx512ifma = features.avx512 && __builtin_cpu_supports("avx512ifma");
#endif
  return features;
}

}  // namespace primi
