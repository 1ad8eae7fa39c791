// The scalar form of 12 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<12, false>;
template struct Kernels<12, true>;
}  // namespace primi::scalar_kernels
