#pragma once

#include "bignum/limb_kernels.hpp"

namespace primi {

// reduceSquare, reduceProduct and reduceSquaringPhase for one limb width on one
// path, with the contracts of reduction.hpp (p of at most 48 limbs), and a
// product's reduction with the next square's side by side.
struct FastReductions {
  ReduceKernel reduceSquare = nullptr;
  ReduceKernel reduceProduct = nullptr;
  ReduceKernel reduceSquaringPhase = nullptr;
  ReducePairKernel reduceProductThenSquare = nullptr;
};

FastReductions fastReductionKernels(int limbWidth, KernelPath path);

// The vector instantiations, defined where the vector instructions are enabled.
FastReductions avx512ReductionKernels(int limbWidth);

}  // namespace primi
