// The scalar form of 1 to 5 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<1, false>;
template struct Kernels<1, true>;
template struct Kernels<2, false>;
template struct Kernels<2, true>;
template struct Kernels<3, false>;
template struct Kernels<3, true>;
template struct Kernels<4, false>;
template struct Kernels<4, true>;
template struct Kernels<5, false>;
template struct Kernels<5, true>;
}  // namespace primi::scalar_kernels
