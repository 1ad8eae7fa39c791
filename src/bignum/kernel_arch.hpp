// Compile-time facts shared by the fast kernels: the limb base of each width
// and the attribute that lets one function use AVX-512 in a program built for
// any x86-64.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define PRIMI_HAS_AVX512_PATH 1
#define PRIMI_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,fma")))
#else
#define PRIMI_HAS_AVX512_PATH 0
#endif

namespace primi {

template <int W>
struct LimbWidth {
  static_assert(W >= 5 && W <= 7);
  static constexpr std::int64_t kBase = W == 5 ? 100000 : W == 6 ? 1000000 : 10000000;
  static constexpr double kBaseDouble = static_cast<double>(kBase);
  static constexpr double kInverseBase = 1.0 / kBaseDouble;
};

// Room for the limbs of every operand: a candidate has at most 47 limbs (235
// digits at width 5) and a running square one more.
inline constexpr int kMaxKernelLimbs = 56;

}  // namespace primi
