// The same-candidate form, built for AVX-512 IFMA (the portable lanes where
// the build has no such path).
#include <cassert>
#include <cstdint>

#include "bignum/vector_arch.hpp"
#include "bignum/vector_lanes_portable.hpp"
#include "bignum/witness_vector.hpp"

#if PRIMI_HAS_IFMA_PATH
#include <immintrin.h>

#include "bignum/ifma_target_begin.hpp"
#include "bignum/vector_lanes_ifma.hpp"
#include "bignum/witness_vector_kernels.hpp"

namespace primi {
using SameFormLanes = IfmaLanes;
#else
#include "bignum/witness_vector_kernels.hpp"

namespace primi {
using SameFormLanes = PortableLanes;
#endif

std::uint32_t vectorPassMask(const VectorCandidate& c, const std::uint64_t* a, int count) {
  return vector_kernels::sameCandidate<SameFormLanes>(c, a, count, nullptr);
}

void vectorPowerSame(const VectorCandidate& c, const std::uint64_t* a, int count,
                     VectorPower* power) {
  assert(power != nullptr);
  vector_kernels::sameCandidate<SameFormLanes>(c, a, count, power);
}

}  // namespace primi

#if PRIMI_HAS_IFMA_PATH
#include "bignum/ifma_target_end.hpp"
#endif
