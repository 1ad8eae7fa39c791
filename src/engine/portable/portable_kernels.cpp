#include "engine/vector_kernel_table.hpp"

namespace primi::vector_kernels {

const KernelTable& portableKernels() {
  static constexpr KernelTable kTable =
      tableOf<PortableLanes>(std::make_integer_sequence<int, kMaxVectorLimbs>{});
  return kTable;
}

const KernelPartsTable& portableKernelParts() {
  static constexpr KernelPartsTable kTable =
      partsTableOf<PortableLanes>(std::make_integer_sequence<int, kMaxVectorLimbs>{});
  return kTable;
}

}  // namespace primi::vector_kernels
