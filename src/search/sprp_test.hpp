#pragma once

#include "bignum/working_numbers.hpp"
#include "search/witnesses.hpp"

namespace primi {

enum class TestOutcome { kPrime, kComposite };

// Runs the strong-probable-prime witness tests of witnesses 1 to 25 on the
// candidate the set-up prepared in w; the first test that fails ends it.
TestOutcome testCandidate(WorkingNumbers& w, const WitnessTable& witnesses);

}  // namespace primi
