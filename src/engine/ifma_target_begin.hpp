// Opens a region of functions built for AVX-512 IFMA; ifma_target_end.hpp
// closes it. Include the standard headers before it, so that only the
// region's own functions take the target. (No include guard: each region
// includes it once.)
#if defined(__clang__)
#pragma clang attribute push( \
    __attribute__((target("avx512f,avx512ifma,avx512vl,avx512dq,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512ifma,avx512vl,avx512dq,avx512bw")
#endif
