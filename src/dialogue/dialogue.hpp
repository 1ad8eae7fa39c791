// The dialogue: banner, prompts and their checks, the rewrite of the start
// number's last digit, the dispatch to a search, the time line and the
// question whether to make another list.
#pragma once

#include <string>
#include <string_view>

#include "console/console.hpp"
#include "platform/cpu_features.hpp"

namespace primi {

class LargeNumberSearch;
struct ListState;

// Reads startText[0..n-1], n >= 1; gives the text with its last character
// rewritten to one of 1, 3, 5, 7 and 9 (4 to 5, 5 to 7, an even digit up by
// one, any character that is not a digit to 1).
std::string adjustStartText(std::string_view startText);

// The end of a large list: an empty row, the count of listed primes back to 0,
// every working array of the search cleared, then the clock and the time line.
void closeLargeList(Console& console, LargeNumberSearch& search, ListState& list);

// Runs lists until the user declines another one or the input ends; gives the
// program's exit status. The searches use the vector forms of `cpu` only.
int runDialogue(Console& console, const CpuFeatures& cpu);

}  // namespace primi
