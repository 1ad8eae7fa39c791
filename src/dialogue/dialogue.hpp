// The dialogue: banner, prompts and their checks, the rewrite of the start
// number's last digit, the dispatch to a search, the time line and the
// question whether to make another list.
#pragma once

#include <string>
#include <string_view>

#include "dialogue/console.hpp"

namespace primi {

// Rewrites the last character of a start text to one of 1, 3, 5, 7 and 9.
std::string adjustStartText(std::string_view startText);

// Runs lists until the user declines another one or the input ends; gives the
// program's exit status.
int runDialogue(Console& console);

}  // namespace primi
