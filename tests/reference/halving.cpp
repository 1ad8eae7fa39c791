#include "reference/halving.hpp"

#include <cassert>
#include <cmath>

namespace primi::reference {

namespace {

bool isOdd(double limb) {
  return limb - 2 * std::floor(limb / 2) != 0;
}

// floor(log2 v) from natural logarithms, plus one: the logarithms can put the
// quotient a little below a whole number that log2 v reaches, so the floor
// alone can be one too low, never two.
int safeBitBound(double v) {
  assert(v >= 1);
  return static_cast<int>(std::floor(std::log(v) / std::log(2.0))) + 1;
}

}  // namespace

int halveLimbs(LimbNumber& x, int h, double base) {
  assert(h >= 0 && h < kLimbSlots);
  double remainder = 0;
  for (int i = h; i >= 0; --i) {
    assert(x[i] >= 0 && x[i] < base && x[i] == std::floor(x[i]));
    const double z = remainder * base + x[i];
    x[i] = std::floor(z / 2);
    remainder = z - 2 * x[i];
  }
  return static_cast<int>(remainder);
}

int witnessToLimbs(double a, LimbNumber& x, int width, double base) {
  assert(a >= 2 && a <= 99999999999999.0 && a == std::floor(a));
  assert(width >= 5 && width <= 7 && base == limbBaseFor(width));
  int digits = 1;
  for (double power = 10; a >= power; power *= 10) ++digits;
  const int top = (digits + width - 1) / width - 1;
  for (int i = 0; i <= top; ++i) {
    const double q = std::floor(a / base);
    x[i] = a - q * base;
    a = q;
  }
  assert(a == 0);
  return top;
}

void splitTwoPower(WorkingNumbers& w, double candidateValue) {
  const int t = w.candidate.topIndex;
  const double base = w.limbBase;
  assert(t >= 1 && t < kLimbSlots && w.oddPart[t] >= 1 && !isOdd(w.oddPart[0]));
  // s <= log2(p - 1) < log2 p: the loop ends on the odd limb 0 well before
  // the bound, which only keeps it finite.
  const int halvingBound = safeBitBound(candidateValue);
  w.oddPartTop = t;
  [[maybe_unused]] bool odd = false;
  for (int k = 1; k <= halvingBound; ++k) {
    halveLimbs(w.oddPart, w.oddPartTop, base);
    // A halving empties at most the top limb.
    if (w.oddPart[w.oddPartTop] == 0) {
      assert(w.oddPartTop > 0);
      --w.oddPartTop;
    }
    if (isOdd(w.oddPart[0])) {
      w.twoExponent = k;
      odd = true;
      break;
    }
  }
  assert(odd);
  for (int i = w.oddPartTop; i >= 0; --i) w.oddPartCopy[i] = w.oddPart[i];
}

void expandOddPartBits(WorkingNumbers& w) {
  const int top = w.oddPartTop;
  const double base = w.limbBase;
  assert(top >= 0 && top < kLimbSlots && w.oddPartCopy[top] >= 1 && isOdd(w.oddPartCopy[0]));
  // d < estimate <= d + B^(top-1) < d * (1 + 1 / B): the estimate passes at
  // most one power of two above d's highest bit, and the bound adds one more
  // halving against the rounding of the logarithms. Halvings past d's highest
  // bit give 0, so the highest bit 1 found below the bound is d's.
  double estimate = w.oddPartCopy[0];
  if (top > 0) {
    estimate = (w.oddPartCopy[top] * base + w.oddPartCopy[top - 1] + 1) *
               std::pow(10.0, (top - 1) * w.limbWidth);
  }
  const int bitBound = safeBitBound(estimate);
  assert(bitBound < kBitSlots);
  for (int k = 0; k <= bitBound; ++k) {
    w.oddPartBits[static_cast<std::size_t>(k)] = halveLimbs(w.oddPartCopy, top, base);
  }
  assert([&] {
    for (int i = 0; i <= top; ++i) {
      if (w.oddPartCopy[i] != 0) return false;
    }
    return true;
  }());
  int topBit = bitBound;
  while (w.oddPartBits[static_cast<std::size_t>(topBit)] == 0) --topBit;
  w.oddPartTopBit = topBit;
}

}  // namespace primi::reference
