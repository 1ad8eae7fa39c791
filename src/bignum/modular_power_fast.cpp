#include "bignum/modular_power_fast.hpp"

#include <cassert>

#include "bignum/halving.hpp"
#include "bignum/products.hpp"

namespace primi {

namespace {

// Copies buffer[top..0] into x[top..0] and sets them to 0 in the buffer, in
// one pass of a few limbs (no library call for so short a move).
inline void moveOut(LimbNumber& buffer, int top, LimbNumber& x) {
  for (int i = 0; i <= top; ++i) {
    x[i] = buffer[i];
    buffer[i] = 0;
  }
}

}  // namespace

void modularPowerFast(WorkingNumbers& w, double a, const LimbKernels& kernels) {
  // Reads p[0..T], w.oddPartBits[1..oddPartTopBit] and w.accumulator[0..T+1] = 0;
  // writes w.accumulator[0..xTop], w.runningSquare[0..T], w.xTop, w.squareTop,
  // w.productTop and w.reductionAlignment; leaves both buffers at 0.
  const int t = w.candidate.topIndex;
  const Modulus m = w.modulus();
  assert(t >= 1 && w.oddPartTopBit >= 0 && w.oddPartTopBit < kBitSlots);
  assert(kernels.limbWidth == w.limbWidth);
  assert(w.runningSquare[t + 1] == 0);

  w.xTop = witnessToLimbs(a, w.accumulator, w.limbWidth, w.limbBase);
  w.squareTop = witnessToLimbs(a, w.runningSquare, w.limbWidth, w.limbBase);
  if (w.oddPartTopBit == 0) return;

  // The square of step k + 1 needs only the running square of step k, as the
  // product of step k does: where bit k is 1 the two are formed one after the
  // other and reduced side by side. Every value and index is then what step k
  // and the square of step k + 1 leave, in that order.
  const auto finishSquare = [&]() {
    moveOut(w.squareBuffer, t, w.runningSquare);
    w.xTop = w.squareTop;
    w.squareTop = w.reductionAlignment;
  };
  const auto formSquare = [&]() {
    kernels.multiply(w.runningSquare, w.squareTop, w.runningSquare, w.squareTop, w.squareBuffer);
    w.productTop = trimmedProductTop(w.squareBuffer, 2 * w.squareTop + 1);
  };
  formSquare();
  kernels.reduceSquare(w.squareBuffer, w.productTop, m, w.reductionAlignment);
  finishSquare();
  for (int k = 1; k <= w.oddPartTopBit; ++k) {
    const bool last = k == w.oddPartTopBit;
    if (w.oddPartBits[static_cast<std::size_t>(k)] == 0) {
      assert(!last);
      formSquare();
      kernels.reduceSquare(w.squareBuffer, w.productTop, m, w.reductionAlignment);
      finishSquare();
      continue;
    }
    // The product is reduced where the multiply leaves it and moved after:
    // the buffer, like the accumulator, holds zeros above the product's top,
    // so the reduction reads the same limbs, and the move leaves the same
    // limbs in both numbers.
    kernels.multiply(w.accumulator, w.xTop, w.runningSquare, w.squareTop, w.productBuffer);
    const int productTop = trimmedProductTop(w.productBuffer, w.squareTop + w.xTop + 1);
    if (last) {
      w.productTop = productTop;
      kernels.reduceProduct(w.productBuffer, productTop, m, w.reductionAlignment);
      moveOut(w.productBuffer, productTop, w.accumulator);
      break;
    }
    formSquare();
    kernels.reduceProductThenSquare(w.productBuffer, productTop, w.squareBuffer, w.productTop, m,
                                    w.reductionAlignment);
    moveOut(w.productBuffer, productTop, w.accumulator);
    finishSquare();
  }
}

void squareAccumulatorFast(WorkingNumbers& w, const LimbKernels& kernels) {
  // Reads w.accumulator[0..xTop] and p[0..T]; writes w.accumulator[0..2xTop+1]
  // (reduced: zero above T) and w.reductionAlignment.
  const int top = 2 * w.xTop + 1;
  kernels.multiply(w.accumulator, w.xTop, w.accumulator, w.xTop, w.squareBuffer);
  moveOut(w.squareBuffer, top, w.accumulator);
  kernels.reduceSquaringPhase(w.accumulator, top, w.modulus(), w.reductionAlignment);
}

}  // namespace primi
