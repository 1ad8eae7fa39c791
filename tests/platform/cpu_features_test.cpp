#include "platform/cpu_features.hpp"

#include <gtest/gtest.h>

namespace primi {
namespace {

// The record the program reads against the compiler's own probe of the
// processor, which asks it afresh.
TEST(CpuFeaturesTest, AgreeWithTheProcessorsOwnAnswer) {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                      __builtin_cpu_supports("fma");
  const CpuFeatures features = readCpuFeatures();
  EXPECT_EQ(features.avx512, avx512);
  EXPECT_EQ(features.avx512ifma, avx512 && __builtin_cpu_supports("avx512ifma"));
#else
  GTEST_SKIP() << "no probe of the processor to compare with";
#endif
}

}  // namespace
}  // namespace primi
