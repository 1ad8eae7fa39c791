// The processor's features that the vector forms need. They are read once,
// when the program starts, and handed down to the searches, so that a test can
// run every form the machine has by handing down fewer of them.
#pragma once

namespace primi {

struct CpuFeatures {
  // 512-bit vectors: AVX-512 F, VL, DQ and BW, with FMA.
  bool avx512 = false;
  // 52-bit multiply-add in 512-bit vectors (vpmadd52luq, vpmadd52huq); only
  // ever set together with avx512.
  bool avx512ifma = false;
};

// None of the features: the portable forms only, which run on any processor.
inline constexpr CpuFeatures kPortableOnly{};

// What the processor has and the operating system lets a program use (the
// vector registers saved), as the C library found it when the process started.
CpuFeatures readCpuFeatures();

}  // namespace primi
