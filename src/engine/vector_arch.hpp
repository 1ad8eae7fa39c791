// Whether this build has the AVX-512 IFMA forms of the vector witness tests:
// x86-64 with a compiler that builds single functions for the vector unit.
// Elsewhere the same kernels run on the portable lanes.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define PRIMI_HAS_IFMA_PATH 1
#else
#define PRIMI_HAS_IFMA_PATH 0
#endif
