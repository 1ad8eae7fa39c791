// Reduction modulo the candidate p by long division without the quotient: each
// quotient digit is estimated from the top of x divided by P(T) + 1, so that no
// estimate is too large and no step needs to add p back.
#pragma once

#include "bignum/limb_number.hpp"

namespace primi {

// The candidate as the reductions see it.
struct Modulus {
  const LimbNumber* p = nullptr;  // limbs p[0..top], p[top] >= 1
  int top = 0;                    // T >= 1
  double base = 0;                // B
};

// Each reads p and x[0..top] (limbs below B, zero above top), writes x and
// `reductionAlignment` (T or T + 1 after any step, carried from one reduction
// to the next within a set-up pass).
void reduceSquare(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment);
void reduceProduct(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment);
void reduceSquaringPhase(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment);

}  // namespace primi
