#pragma once

#include "bignum/limb_kernels.hpp"

namespace primi {

// multiplyLimbs for one limb width on one path: reads x[0..tX] and y[0..tY]
// (limbs below B, at most kMaxKernelLimbs of each), writes the base-B digits of
// x * y into buffer[0..tX+tY+1], which holds zeros there on entry. The column
// sums are formed without carries (below 2^53) and carried once; the digits are
// those of the row-by-row product, which are unique.
MultiplyKernel fastMultiplyKernel(int limbWidth, KernelPath path);

}  // namespace primi
