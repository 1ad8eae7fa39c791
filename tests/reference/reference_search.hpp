// The large-number search in its straightforward form: one candidate at a
// time, every set-up pass rebuilding the working numbers from the decimal
// text, the witnesses drawn pass by pass and tested by the straightforward
// witness test on the limbs, the step made on the limbs and the text written
// anew from them. The search of the program is tested against it.
#pragma once

#include <string>
#include <string_view>

#include "console/console.hpp"
#include "list/list_state.hpp"
#include "reference/working_numbers.hpp"
#include "search/witnesses.hpp"

namespace primi::reference {

// Chooses the limb width for a text of digitCount digits and clears the
// working numbers for a new candidate (WorkingNumbers::clearForSetUp).
void beginSetUpPass(WorkingNumbers& w, int digitCount);

// Builds p from its decimal text (digits only, no leading zero, more than 12),
// forms p - 1 and splits it into 2^s * d with the bits of d.
void buildCandidate(WorkingNumbers& w, std::string_view text);

// Steps w.candidate[0..T], odd with T + 1 < kLimbSlots, to the next odd number
// not ending in 5: adds 2 to limb 0, and 2 more where limb 0 is then a
// multiple of 5, carries, takes a new top limb 1 on a carry out of the top;
// then startText and w.chunkText[0..T] are written anew from the limbs.
void stepCandidate(WorkingNumbers& w, std::string& startText);

// " <count> )  p = <startText> è PRIMO", by the item rules: the number item
// of the count, the texts ")  p = " and startText, " è PRIMO" that ends the
// line.
void resultLine(Console& console, double primesFound, std::string_view startText);

// The search from list.startText until list.primesFound reaches
// list.primesWanted: one clock reading on entry (list.listStartTime), then
// for every candidate one set-up pass (the width, the clearing, the draw of
// its witnesses with one clock reading, the limbs and the split) and its
// witness tests in slot order until one fails; a prime is counted and its
// result line printed, and the list ends at the prime that completes it;
// every other candidate steps. The generator carries on from list to list.
void referenceLargeSearch(Console& console, ListState& list, RandomSource& random,
                          WorkingNumbers& w);

}  // namespace primi::reference
