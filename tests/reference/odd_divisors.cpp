/*
 * Trial-divides by odd numbers; below 2^53 a rounded quotient is whole only when d divides x.
 */
#include "reference/odd_divisors.hpp"

#include <cmath>

namespace primi::reference {

bool hasOddDivisor(double x) {
  const double divisorLimit = std::floor(std::sqrt(x));
  for (double d = 3; d <= divisorLimit; d += 2) {
    const double q = x / d;
    if (q == std::floor(q)) return true;
  }
  return false;
}

}  // namespace primi::reference
