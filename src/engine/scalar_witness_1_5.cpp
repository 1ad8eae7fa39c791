// The scalar form of 1 to 5 words, in both ranges up to kMaxTightWords
// (scalar_witness.hpp).
#include "engine/scalar_witness_kernels.hpp"

namespace primi::scalar_kernels {
static_assert(kMaxTightWords == 3, "the tight instances below");
template struct Kernels<1, false>;
template struct Kernels<1, true>;
template struct Kernels<2, false>;
template struct Kernels<2, true>;
template struct Kernels<3, false>;
template struct Kernels<3, true>;
template struct Kernels<4, false>;
template struct Kernels<5, false>;
// The parts beside the kernels whose power and products they call, in the
// builds that run them (PRIMI_SCALAR_PARTS): the program leaves them out.
#if PRIMI_SCALAR_PARTS
template struct Parts<1, false>;
template struct Parts<1, true>;
template struct Parts<2, false>;
template struct Parts<2, true>;
template struct Parts<3, false>;
template struct Parts<3, true>;
template struct Parts<4, false>;
template struct Parts<5, false>;
#endif
}  // namespace primi::scalar_kernels
