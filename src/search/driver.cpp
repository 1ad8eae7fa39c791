#include "search/driver.hpp"

#include <cassert>
#include <charconv>

#include "bignum/halving.hpp"
#include "bignum/limb_number.hpp"
#include "search/sprp_test.hpp"
#include "search/stepping.hpp"
#include "search/witnesses.hpp"

namespace primi {

namespace {

[[maybe_unused]] bool isPlainDecimal(std::string_view text) {
  if (text.empty() || text.front() == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The value of a decimal text, correctly rounded to a double (the bit count
// estimate of the halving is taken from its logarithm).
double decimalValue(std::string_view text) {
  double value = 0;
  [[maybe_unused]] const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  assert(result.ec == std::errc() && result.ptr == text.data() + text.size());
  return value;
}

}  // namespace

void beginSetUpPass(WorkingNumbers& w, int digitCount) {
  w.limbWidth = chooseLimbWidth(digitCount);
  w.limbBase = limbBaseFor(w.limbWidth);
  w.clearForSetUp();
}

// Reads text; writes w.candidate[0..T], w.chunkText[0..T], w.oddPart,
// w.oddPartCopy, w.oddPartTop, w.twoExponent, w.oddPartBits and w.oddPartTopBit.
void buildCandidate(WorkingNumbers& w, std::string_view text) {
  assert(text.size() > static_cast<std::size_t>(kSmallDigitLimit) && isPlainDecimal(text));
  const int t = limbsFromText(text, w.limbWidth, w.candidate, w.chunkText);
  // p is odd and limbBase even, so limb 0 is odd and p - 1 takes no borrow.
  assert(static_cast<long long>(w.candidate[0]) % 2 == 1);
  for (int i = t; i >= 1; --i) w.oddPart[i] = w.candidate[i];
  w.oddPart[0] = w.candidate[0] - 1;
  w.oddPart.topIndex = t;
  splitTwoPower(w, decimalValue(text));
  expandOddPartBits(w);
}

struct LargeNumberSearch::State {
  WorkingNumbers numbers;
  WitnessTable witnesses;
  RandomSource random;
};

LargeNumberSearch::LargeNumberSearch() : state_(std::make_unique<State>()) {}

LargeNumberSearch::~LargeNumberSearch() = default;

void LargeNumberSearch::run(Console& console, ListState& list) {
  assert(list.startText.size() > static_cast<std::size_t>(kSmallDigitLimit));
  assert(isPlainDecimal(list.startText));
  WorkingNumbers& w = state_->numbers;
  // A step past a power of ten adds one digit; with room for it the text is
  // rewritten in place for the rest of the list.
  list.startText.reserve(static_cast<std::size_t>(kMaxStartDigits) + 1);

  list.listStartTime = console.clockSeconds();
  for (;;) {
    beginSetUpPass(w, static_cast<int>(list.startText.size()));
    drawWitnesses(state_->random, console.clockSeconds(), state_->witnesses);
    buildCandidate(w, list.startText);
    if (testCandidate(w, state_->witnesses) == TestOutcome::kPrime) {
      list.primesFound += 1;
      resultLine(console, list.primesFound, list.startText);
      if (list.primesFound >= list.primesWanted) return;
    }
    stepCandidate(w, list.startText);
  }
}

void LargeNumberSearch::clearWorkingArrays() {
  state_->numbers.clearAll();
  state_->witnesses = WitnessTable{};
}

}  // namespace primi
