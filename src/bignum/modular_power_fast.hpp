#pragma once

#include "bignum/limb_kernels.hpp"
#include "bignum/working_numbers.hpp"

namespace primi {

// modularPower on the given kernels: the same steps in the same order, so the
// same values in every working number at every step. Needs
// w.accumulator[0..T+1] at 0 and w.runningSquare[T+1] at 0 on entry; leaves a
// value congruent to a^d in w.accumulator[0..xTop].
void modularPowerFast(WorkingNumbers& w, double a, const LimbKernels& kernels);

// One square of the squaring phase: reads w.accumulator[0..xTop], writes its
// square into the square buffer, moves limbs 2 xTop + 1 down to 0 into the
// accumulator and reduces it there by reduceSquaringPhase; the buffer is left
// at 0.
void squareAccumulatorFast(WorkingNumbers& w, const LimbKernels& kernels);

}  // namespace primi
