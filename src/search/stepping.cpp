#include "search/stepping.hpp"

#include <cassert>
#include <cmath>
#include <cstdint>

namespace primi {

void stepCandidate(WorkingNumbers& w, std::string& startText) {
  LimbNumber& c = w.candidate;
  const double base = w.limbBase;
  assert(std::fmod(c[0], 2) == 1);
  assert(c.topIndex + 1 < kLimbSlots);

  c[0] += 2;
  // limbBase is a multiple of 10, so limb 0 alone decides whether the number
  // ends in 5; the second addition makes it end in 7. Limb 0 is a whole
  // number below 10^7 + 2, so the test is one of integers.
  if (static_cast<std::uint32_t>(c[0]) % 5 == 0) c[0] += 2;

  double carry = 0;
  const int top = c.topIndex;
  int changed = 0;  // the highest limb the step changes
  for (int i = 0; i <= top; ++i) {
    // t = limb + carry < base + 4 <= 2 base: floor(t / base) is whether t
    // reaches the base, without a division.
    const double t = c[i] + carry;
    carry = t >= base ? 1 : 0;
    c[i] = t - carry * base;
    // Without a carry every limb above keeps its value (each is below the base).
    if (carry == 0) break;
    if (i < top) changed = i + 1;
  }
  // A step adds at most 4, so the carry out of the top limb is 0 or 1.
  assert(carry == 0 || carry == 1);
  if (carry == 1) {
    ++c.topIndex;
    c[c.topIndex] = 1;
  }
  // Below an unchanged top limb the text keeps its length, and only the
  // chunks of the limbs the step changed are written again.
  if (changed < top) {
    rewriteLowLimbs(c, changed, w.limbWidth, w.chunkText, startText);
  } else {
    limbsToText(c, c.topIndex, w.limbWidth, w.chunkText, startText);
  }
}

void resultLine(Console& console, double primesFound, std::string_view startText) {
  console.printNumber(primesFound, ItemEnd::kStay);
  console.printText(")  p = ", ItemEnd::kStay);
  console.printText(startText, ItemEnd::kStay);
  console.printText(" \x8A PRIMO", ItemEnd::kEndLine);
}

}  // namespace primi
