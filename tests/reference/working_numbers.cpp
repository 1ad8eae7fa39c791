/*
 * Resets one candidate's scratch numbers in place, the full clearing building on the set-up one.
 */
#include "reference/working_numbers.hpp"

namespace primi::reference {

// Leaves limbWidth and limbBase untouched, because the width is chosen before this runs.
void WorkingNumbers::clearForSetUp() {
  clearLimbs(candidate);
  clearLimbs(oddPart);
  clearLimbs(runningSquare);
  clearLimbs(accumulator);
  clearLimbs(squareBuffer);
  clearLimbs(productBuffer);
  oddPartBits.fill(0);
  clearChunkTexts(chunkText);
  xTop = 0;
  squareTop = 0;
  productTop = 0;
  reductionAlignment = 0;
}

// Even here limbWidth and limbBase keep their last values.
void WorkingNumbers::clearAll() {
  clearForSetUp();
  clearLimbs(oddPartCopy);
  oddPartTop = 0;
  oddPartTopBit = 0;
  twoExponent = 0;
}

}  // namespace primi::reference
