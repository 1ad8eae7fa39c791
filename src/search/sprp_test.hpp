#pragma once

#include "bignum/working_numbers.hpp"
#include "search/witnesses.hpp"

namespace primi {

enum class TestOutcome { kPrime, kComposite };

// Runs the strong-probable-prime witness tests of witnesses 1 to 25 on the
// candidate the set-up prepared in w; the first test that fails ends it.
TestOutcome testCandidate(WorkingNumbers& w, const WitnessTable& witnesses);

// One witness test of the witness a (2 to 10^14 - 1) on that candidate: the
// power, the one conditional subtraction of p, the first check and the
// squaring phase; a witness that is a multiple of p passes. Needs
// w.accumulator[0..T] at 0 on entry and leaves it for the caller to clear.
bool passesWitnessTest(WorkingNumbers& w, double a);

}  // namespace primi
