// The front of the kernels' parts (vector_kernel_table.hpp), on both kinds of
// lanes, and the vector unit's powers alone (witness_vector.hpp); the parts
// of the portable lanes are built with their kernels (engine/portable/).
#include <cassert>
#include <cstdint>
#include <utility>

#include "engine/lanes_by_limbs.hpp"
#include "engine/vector_arch.hpp"
#include "engine/vector_kernel_table.hpp"
#include "engine/witness_vector.hpp"

namespace primi {
namespace vector_kernels {

const KernelPartsTable& ifmaKernelParts() {
#if PRIMI_HAS_IFMA_PATH
  static constexpr KernelPartsTable kTable =
      partsTableOf<IfmaLanes>(std::make_integer_sequence<int, kMaxVectorLimbs>{});
#else
  static constexpr KernelPartsTable kTable{};
#endif
  return kTable;
}

void sameCandidatePower(const KernelPartsTable& parts, const VectorCandidate& c,
                        const std::uint64_t* a, int count, VectorPower* power) {
  alignas(64) std::uint64_t bases[kMaxVectorBases];
  assert(c.limbs >= 1 && c.limbs <= kMaxVectorLimbs);
  const int vectors = padBases(a, count, bases);
  const KernelPartsRow& row = parts[static_cast<std::size_t>(c.limbs - 1)];
  assert(row.samePower != nullptr);
  VectorPower padded[kMaxVectorBases];
  row.samePower(c, bases, vectors, padded);
  for (int i = 0; i < count; ++i) power[i] = padded[i];
}

void eachCandidatePower(const KernelPartsTable& parts, const VectorCandidate* const* c,
                        const std::uint64_t* a, int count, VectorPower* power) {
  byLimbCount(parts, c, a, count,
              [&](const KernelPartsRow& row, const VectorCandidate* const* lane,
                  const std::uint64_t* bases, int used, const int* from) {
                assert(row.eachPower != nullptr);
                VectorPower lanePower[kEngineLanes];
                row.eachPower(lane, bases, used, lanePower);
                for (int k = 0; k < used; ++k) power[from[k]] = lanePower[k];
              });
}

}  // namespace vector_kernels

void vectorPowerSame(const VectorCandidate& c, const std::uint64_t* a, int count,
                     VectorPower* power) {
  assert(power != nullptr);
  vector_kernels::sameCandidatePower(vector_kernels::ifmaKernelParts(), c, a, count, power);
}

void vectorPowerEach(const VectorCandidate* const* c, const std::uint64_t* a, int count,
                     VectorPower* power) {
  assert(power != nullptr);
  vector_kernels::eachCandidatePower(vector_kernels::ifmaKernelParts(), c, a, count, power);
}

}  // namespace primi
