// The scalar form of 12 to 14 words (scalar_witness.hpp).
#include "bignum/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<12, false>;
template struct Kernels<12, true>;
template struct Kernels<13, false>;
template struct Kernels<13, true>;
template struct Kernels<14, false>;
template struct Kernels<14, true>;
}  // namespace primi::scalar_kernels
