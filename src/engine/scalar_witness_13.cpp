// The scalar form of 13 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<13, false>;
template struct Kernels<13, true>;
}  // namespace primi::scalar_kernels
