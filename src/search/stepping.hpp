#pragma once

#include <string>
#include <string_view>

#include "bignum/working_numbers.hpp"
#include "console/console.hpp"

namespace primi {

// Steps w.candidate to the next odd number not ending in 5 (adds 2, or 4),
// with carry, and writes its decimal text into startText.
void stepCandidate(WorkingNumbers& w, std::string& startText);

// " <count> )  p = <startText> è PRIMO", by the item rules.
void resultLine(Console& console, double primesFound, std::string_view startText);

}  // namespace primi
