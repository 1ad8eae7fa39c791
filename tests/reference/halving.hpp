// Halving of limb numbers, the split p - 1 = 2^s * d with d odd, the bits of d
// and the limbs of a witness.
#pragma once

#include "reference/limb_number.hpp"
#include "reference/working_numbers.hpp"

namespace primi::reference {

// Replaces x[0..h] by floor(x / 2) and gives the remainder, 0 or 1.
int halveLimbs(LimbNumber& x, int h, double base);

// Writes the limbs of a witness a (a whole number from 2 to 10^14 - 1) at
// base = 10^width into x[0..top], top = ceil(digits of a / width) - 1; gives
// top.
int witnessToLimbs(double a, LimbNumber& x, int width, double base);

// Reads w.candidate's top index T and w.oddPart[0..T] holding p - 1 (even,
// non-zero); leaves d in w.oddPart[0..oddPartTop] and
// w.oddPartCopy[0..oddPartTop], and sets w.oddPartTop and w.twoExponent
// (p - 1 = 2^s * d, d odd). candidateValue is the candidate as a double (the
// value of its decimal text); it only bounds the number of halvings, so any
// value within a factor of 2 of p will do.
void splitTwoPower(WorkingNumbers& w, double candidateValue);

// Reads w.oddPartCopy[0..oddPartTop] = d (odd); writes w.oddPartBits[0..oddPartTopBit]
// (bit k of d, least significant first; bit oddPartTopBit is d's highest bit)
// and w.oddPartTopBit; leaves the copy 0. Slots up to two above
// oddPartTopBit may be written with 0.
void expandOddPartBits(WorkingNumbers& w);

}  // namespace primi::reference
