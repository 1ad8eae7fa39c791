// The scalar form of 14 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<14, false>;
template struct Kernels<14, true>;
}  // namespace primi::scalar_kernels
