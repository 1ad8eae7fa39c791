#include "reference/modular_power.hpp"

#include <cassert>

#include "reference/halving.hpp"
#include "reference/products.hpp"
#include "reference/reduction.hpp"

namespace primi::reference {

void modularPower(WorkingNumbers& w, double a) {
  const int t = w.candidate.topIndex;
  const Modulus m = w.modulus();
  assert(t >= 1 && w.oddPartTopBit >= 0 && w.oddPartTopBit < kBitSlots);
  assert(w.runningSquare[t + 1] == 0);
  for (int i = 0; i <= t + 1; ++i) assert(w.accumulator[i] == 0);

  w.xTop = witnessToLimbs(a, w.accumulator, w.limbWidth, w.limbBase);
  w.squareTop = witnessToLimbs(a, w.runningSquare, w.limbWidth, w.limbBase);
  assert(w.xTop <= t);

  for (int k = 1; k <= w.oddPartTopBit; ++k) {
    // Square the running square and reduce it in the square buffer; its limbs
    // above T are then 0, and the move clears the rest of the buffer.
    multiplyLimbs(w.runningSquare, w.squareTop, w.runningSquare, w.squareTop, w.squareBuffer,
                  w.limbBase);
    w.productTop = trimmedProductTop(w.squareBuffer, 2 * w.squareTop + 1);
    reduceSquare(w.squareBuffer, w.productTop, m, w.reductionAlignment);
    moveLimbs(w.squareBuffer, t, w.runningSquare);
    // The accumulator holds a or a result of reduceProduct: the running
    // square's previous top index bounds it either way.
    w.xTop = w.squareTop;
    w.squareTop = w.reductionAlignment;

    if (w.oddPartBits[static_cast<std::size_t>(k)] != 0) {
      multiplyLimbs(w.accumulator, w.xTop, w.runningSquare, w.squareTop, w.productBuffer,
                    w.limbBase);
      w.productTop = trimmedProductTop(w.productBuffer, w.squareTop + w.xTop + 1);
      moveLimbs(w.productBuffer, w.productTop, w.accumulator);
      reduceProduct(w.accumulator, w.productTop, m, w.reductionAlignment);
    }
  }
}

}  // namespace primi::reference
