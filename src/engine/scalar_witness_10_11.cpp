// The scalar form of 10 to 11 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<10, false>;
template struct Kernels<10, true>;
template struct Kernels<11, false>;
template struct Kernels<11, true>;
}  // namespace primi::scalar_kernels
