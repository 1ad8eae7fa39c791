// The scalar form of 6 to 7 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<6, false>;
template struct Kernels<6, true>;
template struct Kernels<7, false>;
template struct Kernels<7, true>;
// The parts beside the kernels whose power and products they call, in the
// builds that run them (PRIMI_SCALAR_PARTS): the program leaves them out.
#if PRIMI_SCALAR_PARTS
template struct Parts<6, false>;
template struct Parts<6, true>;
template struct Parts<7, false>;
template struct Parts<7, true>;
#endif
}  // namespace primi::scalar_kernels
