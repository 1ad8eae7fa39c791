// The split p - 1 = 2^s * d and the bits of d, worked in 64-bit integers on
// the candidate's limbs: the forms the search runs.
#pragma once

#include "bignum/working_numbers.hpp"

namespace primi {

// splitTwoPower in 64-bit integers: the same d, oddPartTop, twoExponent and
// oddPartCopy. Reads w.candidate's top index T (1 <= T < kMaxCandidateLimbs)
// and w.oddPart[0..T] = p - 1 (even, oddPart[T] >= 1); writes
// w.oddPart[0..T] = d with zeros above oddPartTop, w.oddPartCopy[0..oddPartTop]
// = d, w.oddPartTop and w.twoExponent = s, where p - 1 = 2^s * d with d odd.
// Divides by the power of two that p - 1's low 32 bits show, 32 bits at a time
// while they are all 0.
void splitTwoPowerFast(WorkingNumbers& w);

// expandOddPartBits in 64-bit integers: reads w.oddPartCopy[0..oddPartTop] = d
// (odd, oddPartCopy[oddPartTop] >= 1); writes the same
// w.oddPartBits[0..oddPartTopBit] and w.oddPartTopBit, with
// oddPartBits[oddPartTopBit+1..+2] = 0 and w.oddPartCopy[0..oddPartTop] left
// at 0. Takes 32 bits of d per pass.
void expandOddPartBitsFast(WorkingNumbers& w);

}  // namespace primi
