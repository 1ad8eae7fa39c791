// The scalar form of 10 to 12 words (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
template struct Kernels<10, false>;
template struct Kernels<11, false>;
template struct Kernels<12, false>;
// The parts beside the kernels whose power and products they call, in the
// builds that run them (PRIMI_SCALAR_PARTS): the program leaves them out.
#if PRIMI_SCALAR_PARTS
template struct Parts<10, false>;
template struct Parts<11, false>;
template struct Parts<12, false>;
#endif
}  // namespace primi::scalar_kernels
