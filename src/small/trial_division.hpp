// Primes from start numbers of at most 12 characters, by trial division with
// the odd numbers up to the square root, in double-precision arithmetic.
#pragma once

#include "dialogue/console.hpp"
#include "dialogue/list_state.hpp"

namespace primi {

// Lists primes from list.startValue until list.primesFound reaches
// list.primesWanted, then prints the empty row and the time line.
void trialDivisionSearch(Console& console, ListState& list);

}  // namespace primi
