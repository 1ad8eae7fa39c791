// The large-number search: candidate after candidate from the start text, each
// built afresh from its decimal text, drawn 25 witnesses and tested.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "bignum/witness_engine.hpp"
#include "bignum/working_numbers.hpp"
#include "console/console.hpp"
#include "list/list_state.hpp"
#include "platform/cpu_features.hpp"
#include "search/small_prime_filter.hpp"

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
  // than 12 of them) until list.primesFound reaches list.primesWanted, and
  // gives kComplete. Sets list.listStartTime on entry; leaves list.startText at
  // the last prime. The console is asked whether to stop
  // (Console::stopRequested) after every verdict and every result line; when
  // it says so the search gives kInterrupted before its next line, with the
  // generator, the start text and the filter where the one-at-a-time order
  // leaves them when the list ends at the last candidate whose verdict was
  // taken: after a stop right behind the k-th line, as a list of k primes.
  ListEnd run(Console& console, ListState& list);

  // Puts every working array back to 0 and every text to empty; the state of
  // the witness generator is kept.
  void clearWorkingArrays();

  // The state of the witness generator, which lives as long as the search.
  std::uint32_t generatorState() const;

  // The filter's residues, as the last list left them.
  const SmallPrimeFilter& smallPrimeFilter() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The set-up of one candidate in full, for the straightforward witness test on
// the limbs, in two halves around the witness draw. The search itself clears
// nothing per pass: of the working numbers it reads only what buildCandidate
// writes first.
//
// Chooses the limb width for a text of digitCount digits and clears the working
// numbers for a new candidate (WorkingNumbers::clearForSetUp).
void beginSetUpPass(WorkingNumbers& w, int digitCount);

// Builds p from its decimal text (digits only, no leading zero, more than 12),
// forms p - 1 and splits it into 2^s * d with the bits of d.
void buildCandidate(WorkingNumbers& w, std::string_view text);

}  // namespace primi
