// Products of limb numbers by schoolbook multiplication, with the trimming of
// a product's top index and the move of a product out of its buffer.
#pragma once

#include "reference/limb_number.hpp"

namespace primi::reference {

// Reads x[0..tX] and y[0..tY] (limbs below base; x and y may be one number,
// the buffer neither), writes x * y into buffer[0..tX+tY+1], tX + tY + 1 <
// kLimbSlots, which holds zeros there on entry.
void multiplyLimbs(const LimbNumber& x, int tX, const LimbNumber& y, int tY, LimbNumber& buffer,
                   double base);

// The top index given to a product formed in buffer[0..top]: top, less 1 when
// the limb there is 0. It looks at one limb only, so it stays an upper bound
// when the operands' top indices were.
int trimmedProductTop(const LimbNumber& buffer, int top);

// Copies buffer[0..top] into x[0..top] (another number) and sets them to 0 in
// the buffer; limbs of x above top keep their values.
void moveLimbs(LimbNumber& buffer, int top, LimbNumber& x);

}  // namespace primi::reference
