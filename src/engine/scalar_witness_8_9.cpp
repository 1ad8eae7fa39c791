// The scalar form of 8 to 9 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<8, false>;
template struct Kernels<8, true>;
template struct Kernels<9, false>;
template struct Kernels<9, true>;
}  // namespace primi::scalar_kernels
