#include "search/driver.hpp"

#include <cassert>

#include "bignum/halving_fast.hpp"
#include "bignum/limb_number.hpp"
#include "platform/limits.hpp"
#include "search/stepping.hpp"
#include "search/witnesses.hpp"

namespace primi {

namespace {

// Between two rows the search may run for a long while on the largest starts;
// it looks at the screen every few batches, so that it stops soon once the
// screen has gone, at a cost (one poll) lost beside the batches' tests.
constexpr unsigned kBatchesPerScreenCheck = 16;

[[maybe_unused]] bool isPlainDecimal(std::string_view text) {
  if (text.empty() || text.front() == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A step past a power of ten adds one digit to a start text of at most 250.
constexpr int kMaxCandidateDigits = kMaxStartDigits + 1;

// A candidate that reached the witness tests, as its batch's results need it,
// and what puts the search back to it when the list ends there.
struct SetUpCandidate {
  BinaryCandidate binary;
  std::array<std::uint64_t, kWitnessCount> witnesses{};  // witnesses 1 to 25
  RandomSource generator;                                // as this candidate's draw left it
  std::uint64_t offset = 0;  // the candidate less the list's first candidate
  std::array<char, kMaxCandidateDigits> text{};
  int textLength = 0;

  std::string_view textView() const { return {text.data(), static_cast<std::size_t>(textLength)}; }
};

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
  explicit State(const SearchOptions& o) : options(o), engine(o.cpu) {}

  WorkingNumbers numbers;
  WitnessTable witnesses;
  RandomSource random;
  WitnessDraws draws;
  SearchOptions options;
  SmallPrimeFilter filter;
  WitnessEngine engine;
  std::array<SetUpCandidate, kEngineLanes> lanes;

  // The list in progress.
  ListState* list = nullptr;
  bool filtered = false;
  std::uint64_t offset = 0;  // startText less the list's first candidate

  void setUp(Console& console, bool first, int primesUsed, int& count);
  void step();
  void rollBackTo(const SetUpCandidate& c);

  // The list ends at c: the candidates set up beyond it (`beyond`) dropped.
  ListEnd endAt(const SetUpCandidate& c, bool beyond, ListEnd end) {
    if (beyond) rollBackTo(c);
    list = nullptr;
    return end;
  }
};

LargeNumberSearch::LargeNumberSearch(SearchOptions options)
    : state_(std::make_unique<State>(options)) {
  assert(options.lanes >= 1 && options.lanes <= kEngineLanes);
}

LargeNumberSearch::~LargeNumberSearch() = default;

// One set-up pass for list->startText: the width, the witness draw and the
// filter; a candidate the filter passes is built, made binary and added to the
// batch as lanes[count]. The working numbers keep only what later passes read:
// the candidate's limbs, which the steps carry on, and what the set-up of a
// candidate that reaches the witness tests writes before it reads it.
void LargeNumberSearch::State::setUp(Console& console, bool first, int primesUsed, int& count) {
  WorkingNumbers& w = numbers;
  const std::string& text = list->startText;
  const int width = chooseLimbWidth(static_cast<int>(text.size()));
  if (first || width != w.limbWidth) {
    // The limbs that the steps carry on are in the width of the digit count
    // they were built for; a new count of digits may need another.
    w.limbWidth = width;
    w.limbBase = limbBaseFor(width);
    limbsFromText(text, width, w.candidate, w.chunkText);
  }
  // A candidate the filter turns away draws its witnesses too, for the
  // generator's state only: no pass reads them.
  const double seedTime = console.clockSeconds();
  if (filtered && first) filter.start(w.candidate, w.candidate.topIndex, w.limbBase, primesUsed);
  if (filtered && filter.hasSmallFactor()) {
    draws.skip(random, seedTime);
    return;
  }
  draws.draw(random, seedTime, witnesses);

  buildCandidate(w, text);
  SetUpCandidate& c = lanes[static_cast<std::size_t>(count++)];
  engine.prepare(w, c.binary);
  for (int j = 0; j < kWitnessCount; ++j) {
    c.witnesses[static_cast<std::size_t>(j)] =
        static_cast<std::uint64_t>(witnesses.witnessValues[static_cast<std::size_t>(j + 1)]);
  }
  c.generator = random;
  c.offset = offset;
  assert(text.size() <= c.text.size());
  text.copy(c.text.data(), text.size());
  c.textLength = static_cast<int>(text.size());
}

// The step to the next candidate, with the filter's residues.
void LargeNumberSearch::State::step() {
  WorkingNumbers& w = numbers;
  const double lowLimb = w.candidate[0];
  stepCandidate(w, list->startText);
  // The step added 2 or 4, which limb 0 shows, past a carry too.
  double delta = w.candidate[0] - lowLimb;
  if (delta < 0) delta += w.limbBase;
  offset += static_cast<std::uint64_t>(delta);
  if (filtered) filter.advance(static_cast<std::uint32_t>(delta));
}

// Puts the generator, the filter's residues, startText and the working numbers
// back to where the one-at-a-time order leaves them when the list ends at c.
void LargeNumberSearch::State::rollBackTo(const SetUpCandidate& c) {
  random = c.generator;
  if (filtered) {
    assert(offset - c.offset < (std::uint64_t{1} << 32));
    filter.retreat(static_cast<std::uint32_t>(offset - c.offset));
  }
  offset = c.offset;
  list->startText.assign(c.textView());
  WorkingNumbers& w = numbers;
  w.limbWidth = chooseLimbWidth(c.textLength);
  w.limbBase = limbBaseFor(w.limbWidth);
  buildCandidate(w, c.textView());
}

// Candidates are set up in their order, each drawing its witnesses from the
// generator state the one before left and reading the clock, and stepped at
// once; every candidate the filter passes takes a lane. A batch ends when its
// lanes are full, before the last one is stepped. Then the first witness
// tests of the batch run side by side and the results are taken in candidate
// order: a candidate that passes its first gets witnesses 2 to 25, and a prime
// is counted and printed. So every candidate is drawn the same witnesses and
// given the same verdict as one at a time, and the screen is the same; nothing
// else ends a batch, since the engine takes candidates of any sizes side by
// side (a change of digit count or of word count included), and the list's
// end is only known from the verdicts. When the list ends at a candidate (the
// prime that completes it, or the last one judged when a stop is asked for),
// the candidates set up beyond it are dropped and the search is put back to
// it: they have read the clock, which is all that shows of them. The stop is a
// flag's read after every verdict, nothing per candidate set up.
ListEnd LargeNumberSearch::run(Console& console, ListState& list) {
  assert(list.startText.size() > static_cast<std::size_t>(kSmallDigitLimit));
  assert(isPlainDecimal(list.startText));
  State& st = *state_;
  // A step past a power of ten adds one digit; with room for it the text is
  // rewritten in place for the rest of the list.
  list.startText.reserve(static_cast<std::size_t>(kMaxCandidateDigits));
  st.list = &list;
  st.filtered = st.options.smallPrimeFilter;
  st.offset = 0;
  const int primesUsed = SmallPrimeFilter::primesFor(static_cast<int>(list.startText.size()));
  const int lanes = st.options.lanes;

  list.listStartTime = console.clockSeconds();
  bool first = true;
  unsigned batches = 0;
  for (;;) {
    if (++batches % kBatchesPerScreenCheck == 0) console.checkScreen();
    int count = 0;
    for (;;) {
      st.setUp(console, first, primesUsed, count);
      first = false;
      if (count == lanes) break;
      st.step();
    }

    const BinaryCandidate* candidates[kEngineLanes];
    std::uint64_t firstWitnesses[kEngineLanes];
    for (int i = 0; i < count; ++i) {
      candidates[i] = &st.lanes[static_cast<std::size_t>(i)].binary;
      firstWitnesses[i] = st.lanes[static_cast<std::size_t>(i)].witnesses[0];
    }
    const std::uint32_t passed = st.engine.passEach(candidates, firstWitnesses, count);
    for (int i = 0; i < count; ++i) {
      const SetUpCandidate& c = st.lanes[static_cast<std::size_t>(i)];
      const bool prime = (passed >> i & 1) != 0 &&
                         st.engine.allPass(c.binary, c.witnesses.data() + 1, kWitnessCount - 1);
      const bool beyond = i + 1 < count;
      // A stop asked for comes before c's line; the list ends at c, the last
      // candidate whose verdict is taken, as a list that is complete there.
      if (console.stopRequested()) return st.endAt(c, beyond, ListEnd::kInterrupted);
      if (!prime) continue;
      list.primesFound += 1;
      resultLine(console, list.primesFound, c.textView());
      if (list.primesFound >= list.primesWanted) return st.endAt(c, beyond, ListEnd::kComplete);
      if (console.stopRequested()) return st.endAt(c, beyond, ListEnd::kInterrupted);
    }
    st.step();
  }
}

std::uint32_t LargeNumberSearch::generatorState() const {
  return state_->random.state();
}

const SmallPrimeFilter& LargeNumberSearch::smallPrimeFilter() const {
  return state_->filter;
}

void LargeNumberSearch::clearWorkingArrays() {
  state_->numbers.clearAll();
  state_->witnesses = WitnessTable{};
}

}  // namespace primi
