// The large-number search: candidate after candidate from the start text, each
// built afresh from its decimal text, drawn 25 witnesses and tested.
#pragma once

#include <memory>

#include "dialogue/console.hpp"
#include "dialogue/list_state.hpp"

namespace primi {

class LargeNumberSearch {
 public:
  LargeNumberSearch();
  ~LargeNumberSearch();
  LargeNumberSearch(const LargeNumberSearch&) = delete;
  LargeNumberSearch& operator=(const LargeNumberSearch&) = delete;

  // Lists primes from list.startText (decimal digits, no leading zero, more
  // than 12 of them) until list.primesFound reaches list.primesWanted. Sets
  // list.listStartTime on entry; leaves list.startText at the last prime.
  void run(Console& console, ListState& list);

  // Puts every working array back to 0 and every text to empty; the state of
  // the witness generator is kept.
  void clearWorkingArrays();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace primi
