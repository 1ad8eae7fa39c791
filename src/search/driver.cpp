#include "search/driver.hpp"

#include <cassert>

#include "bignum/halving_fast.hpp"
#include "bignum/limb_number.hpp"
#include "search/small_prime_filter.hpp"
#include "search/sprp_test.hpp"
#include "search/stepping.hpp"
#include "search/witnesses.hpp"

namespace primi {

namespace {

// Between two rows the search may run for minutes on the largest starts; it
// looks at the screen every few passes (a few milliseconds apart there, a few
// tenths of a millisecond on the smallest), so that it stops soon once the
// screen has gone.
constexpr unsigned kPassesPerScreenCheck = 16;

[[maybe_unused]] bool isPlainDecimal(std::string_view text) {
  if (text.empty() || text.front() == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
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
  splitTwoPowerFast(w);
  expandOddPartBitsFast(w);
}

struct LargeNumberSearch::State {
  WorkingNumbers numbers;
  WitnessTable witnesses;
  RandomSource random;
  SearchOptions options;
  SmallPrimeFilter filter;
};

LargeNumberSearch::LargeNumberSearch(SearchOptions options) : state_(std::make_unique<State>()) {
  state_->options = options;
}

LargeNumberSearch::~LargeNumberSearch() = default;

void LargeNumberSearch::run(Console& console, ListState& list) {
  assert(list.startText.size() > static_cast<std::size_t>(kSmallDigitLimit));
  assert(isPlainDecimal(list.startText));
  WorkingNumbers& w = state_->numbers;
  // A step past a power of ten adds one digit; with room for it the text is
  // rewritten in place for the rest of the list.
  list.startText.reserve(static_cast<std::size_t>(kMaxStartDigits) + 1);

  SmallPrimeFilter& filter = state_->filter;
  const bool filtered = state_->options.smallPrimeFilter;
  const int primesUsed = SmallPrimeFilter::primesFor(static_cast<int>(list.startText.size()));

  list.listStartTime = console.clockSeconds();
  bool firstCandidate = true;
  unsigned passes = 0;
  for (;;) {
    if (++passes % kPassesPerScreenCheck == 0) console.checkScreen();
    beginSetUpPass(w, static_cast<int>(list.startText.size()));
    drawWitnesses(state_->random, console.clockSeconds(), state_->witnesses);
    buildCandidate(w, list.startText);
    if (filtered && firstCandidate) {
      filter.start(w.candidate, w.candidate.topIndex, w.limbBase, primesUsed);
    }
    firstCandidate = false;
    const bool smallFactor = filtered && filter.hasSmallFactor();
    if (!smallFactor && testCandidate(w, state_->witnesses) == TestOutcome::kPrime) {
      list.primesFound += 1;
      resultLine(console, list.primesFound, list.startText);
      if (list.primesFound >= list.primesWanted) return;
    }
    const double lowLimb = w.candidate[0];
    stepCandidate(w, list.startText);
    if (filtered) {
      // The step added 2 or 4, which limb 0 shows, past a carry too.
      double delta = w.candidate[0] - lowLimb;
      if (delta < 0) delta += w.limbBase;
      filter.advance(static_cast<std::uint32_t>(delta));
    }
  }
}

std::uint32_t LargeNumberSearch::generatorState() const {
  return state_->random.state();
}

void LargeNumberSearch::clearWorkingArrays() {
  state_->numbers.clearAll();
  state_->witnesses = WitnessTable{};
}

}  // namespace primi
