/*
 * Searches upward from a decimal text for numbers that pass the witness tests, until enough are
 * found. The text carries the candidate from pass to pass: each pass picks the limb width from its
 * length, clears the working numbers, then rebuilds the limbs from it. The width must be set
 * before the limbs are built.
 */
#include "reference/reference_search.hpp"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <string>

#include "reference/halving.hpp"
#include "reference/reference_witness.hpp"

namespace primi::reference {

void beginSetUpPass(WorkingNumbers& w, int digitCount) {
  w.limbWidth = chooseLimbWidth(digitCount);
  w.limbBase = limbBaseFor(w.limbWidth);
  w.clearForSetUp();
}

void buildCandidate(WorkingNumbers& w, std::string_view text) {
  assert(text.size() > 12);
  const int t = limbsFromText(text, w.limbWidth, w.candidate, w.chunkText);
  // p is odd and limbBase even, so limb 0 is odd and p - 1 takes no borrow.
  for (int i = t; i >= 1; --i) w.oddPart[i] = w.candidate[i];
  w.oddPart[0] = w.candidate[0] - 1;
  w.oddPart.topIndex = t;
  // The copy gives strtod the terminating null that a string_view may lack; the double only
  // approximates a long p.
  splitTwoPower(w, std::strtod(std::string(text).c_str(), nullptr));
  expandOddPartBits(w);
}

void stepCandidate(WorkingNumbers& w, std::string& startText) {
  LimbNumber& c = w.candidate;
  const double base = w.limbBase;
  c[0] += 2;
  // The base is a multiple of 10, so limb 0 alone decides divisibility by 5: 9999993 becomes
  // 9999995, then 9999997.
  if (c[0] / 5 == std::floor(c[0] / 5)) c[0] += 2;
  double carry = 0;
  const int top = c.topIndex;
  for (int i = 0; i <= top; ++i) {
    const double t = c[i] + carry;
    carry = std::floor(t / base);
    c[i] = t - carry * base;
  }
  // With width 7, a single limb 9999999 in limb 0 becomes 10000001, leaving 1 and carry 1.
  if (carry == 1) {
    ++c.topIndex;
    c[c.topIndex] = 1;
  }
  limbsToText(c, c.topIndex, w.limbWidth, w.chunkText, startText);
}

void resultLine(Console& console, double primesFound, std::string_view startText) {
  console.printNumber(primesFound, ItemEnd::kStay);
  console.printText(")  p = ", ItemEnd::kStay);
  console.printText(startText, ItemEnd::kStay);
  console.printText(" \x8A PRIMO", ItemEnd::kEndLine);
}

void referenceLargeSearch(Console& console, ListState& list, RandomSource& random,
                          WorkingNumbers& w) {
  WitnessTable table;
  list.listStartTime = console.clockSeconds();
  for (;;) {
    beginSetUpPass(w, static_cast<int>(list.startText.size()));
    drawWitnesses(random, console.clockSeconds(), table);
    buildCandidate(w, list.startText);
    bool prime = true;
    for (int j = 1; j <= kWitnessCount && prime; ++j) {
      // The witness test needs zeros here and leaves its last value behind.
      for (int i = 0; i <= w.candidate.topIndex; ++i) w.accumulator[i] = 0;
      prime = referenceWitnessPasses(w, table.witnessValues[static_cast<std::size_t>(j)]);
    }
    if (prime) {
      list.primesFound += 1;
      resultLine(console, list.primesFound, list.startText);
      // Returning before the step leaves startText at the last prime found.
      if (list.primesFound >= list.primesWanted) return;
    }
    stepCandidate(w, list.startText);
  }
}

}  // namespace primi::reference
