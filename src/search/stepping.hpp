// The step from one candidate to the next, in its limbs and its decimal text,
// and the result line of a prime.
#pragma once

#include <string>
#include <string_view>

#include "bignum/working_numbers.hpp"
#include "console/console.hpp"

namespace primi {

// Steps w.candidate[0..T], odd with T + 1 < kLimbSlots, to the next odd
// number not ending in 5 (adds 2, or 4), with carry into w.candidate[T+1] and
// its top index; rewrites w.chunkText[0..top] and startText (its storage is
// reused), which hold what limbsToText or limbsFromText wrote for the
// candidate before the step, to the new decimal text.
void stepCandidate(WorkingNumbers& w, std::string& startText);

// " <count> )  p = <startText> è PRIMO", by the item rules.
void resultLine(Console& console, double primesFound, std::string_view startText);

}  // namespace primi
