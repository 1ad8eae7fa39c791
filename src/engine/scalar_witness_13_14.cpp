// The scalar form of 13 to 14 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<13, false>;
template struct Kernels<14, false>;
// The parts beside the kernels whose power and products they call, in the
// builds that run them (PRIMI_SCALAR_PARTS): the program leaves them out.
#if PRIMI_SCALAR_PARTS
template struct Parts<13, false>;
template struct Parts<14, false>;
#endif
}  // namespace primi::scalar_kernels
