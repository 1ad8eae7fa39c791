// The scalar form of 6 to 9 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<6, false>;
template struct Kernels<7, false>;
template struct Kernels<8, false>;
template struct Kernels<9, false>;
// The parts beside the kernels whose power and products they call, in the
// builds that run them (PRIMI_SCALAR_PARTS): the program leaves them out.
#if PRIMI_SCALAR_PARTS
template struct Parts<6, false>;
template struct Parts<7, false>;
template struct Parts<8, false>;
template struct Parts<9, false>;
#endif
}  // namespace primi::scalar_kernels
