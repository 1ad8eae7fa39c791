// The power a^d modulo the candidate by square-and-multiply over the bits of
// d, on the limbs of base 10^k in its straightforward form.
#pragma once

#include "reference/working_numbers.hpp"

namespace primi::reference {

// Raises the witness a (2 to 10^14 - 1) to the power d modulo p by
// right-to-left square-and-multiply over w.oddPartBits[1..oddPartTopBit].
// Needs w.accumulator[0..T+1] and w.runningSquare[T+1] at 0 and both buffers
// at 0 on entry (the set-up leaves them so, and every witness test leaves the
// accumulator 0 above T; the caller clears [0..T] between witnesses).
// Leaves a value congruent to a^d in w.accumulator: after at least one step
// (oddPartTopBit >= 1) a result of the product's reduction, below
// (P(T) + 1) * B^T with 0 above T; with no step (d = 1) the witness itself in
// [0..xTop]. Writes w.runningSquare[0..T], w.xTop, w.squareTop, w.productTop
// and w.reductionAlignment on the way; both buffers hold 0 again.
void modularPower(WorkingNumbers& w, double a);

}  // namespace primi::reference
