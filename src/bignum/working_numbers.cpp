#include "bignum/working_numbers.hpp"

namespace primi {

void WorkingNumbers::clearForSetUp() {
  // Writes [0..500] = 0 in every number but oddPartCopy (whose slots are
  // written before they are read), oddPartBits[0..kBitSlots-1] = 0 and every
  // chunk text empty.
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

void WorkingNumbers::clearAll() {
  // Writes every slot, index and count = 0 and every chunk text empty.
  clearForSetUp();
  clearLimbs(oddPartCopy);
  oddPartTop = 0;
  oddPartTopBit = 0;
  twoExponent = 0;
}

}  // namespace primi
