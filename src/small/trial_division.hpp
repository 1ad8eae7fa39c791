// Primes from start numbers of at most 12 characters, by trial division with
// the odd numbers up to the square root, in double-precision arithmetic.
#pragma once

#include "dialogue/console.hpp"
#include "dialogue/list_state.hpp"
#include "platform/cpu_features.hpp"

namespace primi {

enum class SmallSearchEnd { kListComplete, kExactRangeLeft };

// Lists primes from list.startValue until list.primesFound reaches
// list.primesWanted, then prints the empty row and the time line and gives
// kListComplete. When the next candidate would reach 2^53, where doubles no
// longer step by 2 nor divide exactly, it stops before it instead and gives
// kExactRangeLeft, with the candidate's decimal text in list.startText for the
// large-number search to go on from.
// The vector forms of `cpu` are used where it has them.
SmallSearchEnd trialDivisionSearch(Console& console, ListState& list, const CpuFeatures& cpu);

}  // namespace primi
