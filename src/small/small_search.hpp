// Primes from start numbers of at most 12 characters, whose values stay below
// 2^53. The verdicts are those of trial division by every odd number up to
// the square root; the search reaches them by a segmented sieve on the wheel
// of 30 ahead of the candidate, through to the root up to 2^40 where the list
// is long enough to pay for it, and otherwise by the sieve with the small
// primes and then strong tests that decide every number below 2^53.
#pragma once

#include <memory>

#include "console/console.hpp"
#include "list/list_state.hpp"
#include "platform/cpu_features.hpp"

namespace primi {

enum class SmallSearchEnd { kListComplete, kExactRangeLeft, kInterrupted };

// Sieving primes are found as lists need them and kept for the lists after.
// The strong tests take the vector forms of the processor's features cpu.
class SmallNumberSearch {
 public:
  explicit SmallNumberSearch(const CpuFeatures& cpu);
  ~SmallNumberSearch();
  SmallNumberSearch(const SmallNumberSearch&) = delete;
  SmallNumberSearch& operator=(const SmallNumberSearch&) = delete;

  // Lists primes from list.startValue (a whole number below 2^53 whose first
  // candidate, the value when odd and the odd number below it when even, is at
  // least 3) until list.primesFound reaches list.primesWanted, one result line
  // per prime, the rows of a segment handed to the console together at its
  // end (within a millisecond or so of their primes); then sets list.elapsedSeconds
  // from list.listStartTime, prints the empty row and the time line and gives
  // kListComplete. When the next candidate would reach 2^53, where doubles no
  // longer step by 2 nor divide exactly, it stops before it instead and gives
  // kExactRangeLeft, with the candidate's decimal text in list.startText for
  // the large-number search to go on from. When the console asks the list to
  // stop (Console::stopRequested, looked at before every result line and
  // every segment), it gives kInterrupted before the next line, and prints
  // nothing more.
  SmallSearchEnd run(Console& console, ListState& list);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One list by a search of its own, for a caller with a single list: the
// sieving primes it needs are found afresh.
SmallSearchEnd trialDivisionSearch(Console& console, ListState& list, const CpuFeatures& cpu);

}  // namespace primi
