// Reduction modulo the candidate p by long division without the quotient: each
// quotient digit is estimated from the top of x divided by P(T) + 1, so that no
// estimate is too large and no step needs to add p back.
#pragma once

#include "reference/limb_number.hpp"
#include "reference/working_numbers.hpp"

namespace primi::reference {

// Each reads p[0..T] (T >= 1, p[T] >= 1) and x[0..top] (limbs below B, zero
// above top, top <= 2T + 3: a product of two numbers of T + 2 limbs at most),
// writes x congruent modulo p and `reductionAlignment` (T or T + 1 after any
// step, carried from one reduction to the next within a set-up pass). None
// searches for x's highest limb.

// The square of the running square, in its buffer: sets reductionAlignment to
// T + 1, then sweeps down to T + 1. Leaves x[T+1..top] = 0; x[T] <= P(T) when
// the last step was a two-limb step (reductionAlignment T + 1).
void reduceSquare(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment);

// The product of the accumulator by the running square, in the accumulator:
// sweeps down to reductionAlignment on entry (T or T + 1, and top >= it).
// From top = T it can step at T + 1, so x[T+1] must hold 0 then. Leaves
// x[T+1..] = 0 and x[T] <= P(T): x < (P(T) + 1) * B^T.
void reduceProduct(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment);

// The square of the squaring phase, in the accumulator: sweeps down to T,
// whatever reductionAlignment holds (0 right after the set-up), so no step
// reaches below position 0 and it never fails. Leaves x[T+1..top] = 0 and,
// when top >= T, x[T] <= P(T); when top < T it makes no step (x < B^T <= p)
// and reductionAlignment keeps its value.
void reduceSquaringPhase(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment);

}  // namespace primi::reference
