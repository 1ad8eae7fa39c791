#pragma once

#include "bignum/limb_number.hpp"

namespace primi {

// Replaces x[h..0] by floor(x / 2) and gives the remainder, 0 or 1.
int halveLimbs(LimbNumber& x, int h, double base);

// Writes the limbs of a witness a (2 to 10^14 - 1) into x[0..top]; gives top.
int witnessToLimbs(double a, LimbNumber& x, int width, double base);

}  // namespace primi

#include "bignum/working_numbers.hpp"

namespace primi {

// Reads candidateValue (the candidate as a double), w.candidate's top index
// and w.oddPart holding p - 1; leaves d in w.oddPart and w.oddPartCopy,
// w.oddPartTop and w.twoExponent (p - 1 = 2^s * d, d odd).
void splitTwoPower(WorkingNumbers& w, double candidateValue);

// Reads w.oddPartCopy[0..oddPartTop]; writes w.oddPartBits[0..oddPartTopBit]
// (bit k of d, least significant first) and w.oddPartTopBit; leaves the copy 0.
void expandOddPartBits(WorkingNumbers& w);

}  // namespace primi
