// The fast limb kernels: the same values as the straightforward operations of
// products.hpp, reduction.hpp and modular_power.hpp, from exact integer and
// double arithmetic with the limb width fixed at compile time, and vector code
// where the machine has it.
//
// Every value the kernels leave (the buffer after a product, the number after
// each reduction with reductionAlignment, the accumulator after a power) is the
// normalised representation of a number that depends only on the sequence of
// quotient digits, and each digit only on the top one or two limbs of that
// representation; so the kernels repeat the straightforward steps in their
// order and give identical limbs.
#pragma once

#include "bignum/limb_number.hpp"
#include "bignum/reduction.hpp"

namespace primi {

// Which instructions the kernels use: plain C++ that runs on any processor, or
// 512-bit vectors (x86-64 with AVX-512 F, DQ, BW and VL, and FMA).
enum class KernelPath { kPortable, kAvx512 };

// Whether this machine can run the path.
bool kernelPathAvailable(KernelPath path);

// The fastest path this machine can run.
KernelPath bestKernelPath();

using MultiplyKernel = void (*)(const LimbNumber& x, int tX, const LimbNumber& y, int tY,
                                LimbNumber& buffer);
using ReduceKernel = void (*)(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment);
// reduceProduct(product, productTop) and then reduceSquare(square, squareTop),
// with the values and the final reductionAlignment of the two in that order.
using ReducePairKernel = void (*)(LimbNumber& product, int productTop, LimbNumber& square,
                                  int squareTop, const Modulus& m, int& reductionAlignment);

// One instantiation per limb width and path, chosen once per candidate.
struct LimbKernels {
  int limbWidth = 0;
  KernelPath path = KernelPath::kPortable;
  MultiplyKernel multiply = nullptr;
  ReduceKernel reduceSquare = nullptr;
  ReduceKernel reduceProduct = nullptr;
  ReduceKernel reduceSquaringPhase = nullptr;
  ReducePairKernel reduceProductThenSquare = nullptr;
};

// The kernels for limb width 5, 6 or 7 on an available path.
LimbKernels selectLimbKernels(int limbWidth, KernelPath path);

}  // namespace primi
