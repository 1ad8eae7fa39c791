#include "reference/products.hpp"

#include <cassert>
#include <cmath>

namespace primi::reference {

void multiplyLimbs(const LimbNumber& x, int tX, const LimbNumber& y, int tY, LimbNumber& buffer,
                   double base) {
  assert(tX >= 0 && tY >= 0 && tX + tY + 1 < kLimbSlots);
  assert(&buffer != &x && &buffer != &y);
  for (int i = 0; i <= tX; ++i) assert(x[i] >= 0 && x[i] < base && x[i] == std::floor(x[i]));
  for (int i = 0; i <= tY; ++i) assert(y[i] >= 0 && y[i] < base && y[i] == std::floor(y[i]));
  for (int i = 0; i <= tX + tY + 1; ++i) assert(buffer[i] == 0);

  // Row o adds x * y[o] at position o. Every partial sum is at most
  // (B - 1) + (B - 1)^2 + (B - 1) = B^2 - 1 < 2^53, so the floor quotient is
  // exact and each carry stays below B.
  for (int o = 0; o <= tY; ++o) {
    double carry = 0;
    for (int n = 0; n <= tX; ++n) {
      const double t = buffer[n + o] + x[n] * y[o] + carry;
      carry = std::floor(t / base);
      buffer[n + o] = t - carry * base;
    }
    // No earlier row reaches position tX + 1 + o: it still holds 0.
    buffer[tX + 1 + o] = carry;
  }
}

int trimmedProductTop(const LimbNumber& buffer, int top) {
  assert(top >= 1 && top < kLimbSlots);
  return buffer[top] == 0 ? top - 1 : top;
}

void moveLimbs(LimbNumber& buffer, int top, LimbNumber& x) {
  assert(top >= 0 && top < kLimbSlots && &buffer != &x);
  for (int i = top; i >= 0; --i) {
    x[i] = buffer[i];
    buffer[i] = 0;
  }
}

}  // namespace primi::reference
