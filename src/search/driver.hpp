// The large-number search: candidate after candidate from the start text, each
// drawn 25 witnesses and tested, with the verdicts, the screen and the
// generator's state of a search that builds every candidate afresh from its
// decimal text.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "console/console.hpp"
#include "engine/witness_engine.hpp"
#include "list/list_state.hpp"
#include "platform/cpu_features.hpp"
#include "search/small_prime_filter.hpp"
#include "search/witnesses.hpp"

namespace primi {

struct SearchOptions {
  // Candidates with an odd prime factor below the filter's bound go to the
  // next step without witness tests; their witnesses are drawn all the same.
  bool smallPrimeFilter = true;
  // How many candidates that reach the witness tests are set up before their
  // first witness tests run side by side, 1 to kEngineLanes. With 1 every
  // candidate is tested before the next one is set up; with more, the lists,
  // the generator's state and the start text come out the same, and only the
  // clock is read ahead for the candidates set up beyond the end of a list.
  int lanes = kEngineLanes;
  // The vector forms the search may use.
  CpuFeatures cpu = kPortableOnly;
};

class LargeNumberSearch {
 public:
  explicit LargeNumberSearch(SearchOptions options = {});
  ~LargeNumberSearch();
  LargeNumberSearch(const LargeNumberSearch&) = delete;
  LargeNumberSearch& operator=(const LargeNumberSearch&) = delete;

  // Lists primes from list.startText (decimal digits, no leading zero, more
  // than 12 of them) until list.primesFound reaches list.primesWanted, each
  // candidate's witnesses drawn from `random`, which carries on from list to
  // list, and gives kComplete. Sets list.listStartTime on entry; leaves
  // list.startText at the last prime. While it runs, list.startText holds the
  // last prime listed (the first candidate before one is): the text is
  // written where it is read. The console is asked whether to stop
  // (Console::stopRequested) after every verdict and every result row; when
  // it says so the search gives kInterrupted before its next row, with the
  // generator and the start text where the one-at-a-time order leaves them
  // when the list ends at the last candidate whose verdict was taken: after a
  // stop right behind the k-th row, as a list of k primes.
  ListEnd run(Console& console, ListState& list, RandomSource& random);

  // Puts the working arrays the lists have written back to 0.
  void clearWorkingArrays();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace primi
