// The attribute that lets one function use AVX-512 in a program built for any
// x86-64.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define PRIMI_HAS_AVX512_PATH 1
#define PRIMI_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,fma")))
#else
#define PRIMI_HAS_AVX512_PATH 0
#endif
