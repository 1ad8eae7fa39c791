// The scalar form of 6 to 7 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<6, false>;
template struct Kernels<6, true>;
template struct Kernels<7, false>;
template struct Kernels<7, true>;
}  // namespace primi::scalar_kernels
