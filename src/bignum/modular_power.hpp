#pragma once

#include "bignum/working_numbers.hpp"

namespace primi {

// Raises the witness a (2 to 10^14 - 1) to the power d modulo p by
// right-to-left square-and-multiply over w.oddPartBits. Needs w.accumulator[0..T]
// at 0 on entry; leaves a value congruent to a^d in w.accumulator[0..xTop].
void modularPower(WorkingNumbers& w, double a);

}  // namespace primi
