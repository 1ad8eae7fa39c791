#include "search/driver.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "list/result_rows.hpp"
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

static_assert(kWitnessCount - 1 == kFurtherBases);

}  // namespace

// The set-up of a candidate is its clock reading, its draw and, for one the
// filter lets through, its binary form with the engine's constants; the
// candidate steps on in binary, and its decimal text is written only for a
// result row.
struct LargeNumberSearch::State {
  explicit State(const SearchOptions& o) : options(o), filter(o.cpu), engine(o.cpu) {}

  // A candidate that reached the witness tests, as its batch's results need
  // it, and the generator as its draw left it, for a list that ends there. Its
  // members are written before they are read.
  struct SetUpCandidate {
    BinaryCandidate binary;
    std::array<std::uint64_t, kWitnessCount> witnesses;  // witnesses 1 to 25
    RandomSource generator;                              // as this candidate's draw left it
    std::uint64_t offset;                                // from the list's first candidate
  };

  WitnessDraws draws;
  SearchOptions options;
  SmallPrimeFilter filter;
  WitnessEngine engine;
  // The rows of a batch's primes, handed to the console at the batch's end.
  ResultRows rows;
  std::array<SetUpCandidate, kEngineLanes> lanes;
  int lanesWritten = 0;  // lanes[0..lanesWritten-1] hold what some list wrote

  // The list in progress.
  ListState* list = nullptr;
  RandomSource* random = nullptr;
  bool filtered = false;
  SteppedCandidate candidate;
  std::uint64_t textOffset = 0;  // list->startText is the candidate at this offset

  void setUp(double seedTime, int& count);
  void step();
  // list->startText = the text of the candidate at `offset`, at or past textOffset.
  void writeText(std::uint64_t offset);

  // The list ends at c: the rows so far shown, list->startText c's, the
  // candidates set up beyond it (`beyond`) dropped.
  ListEnd endAt(Console& console, const SetUpCandidate& c, bool beyond, ListEnd end) {
    rows.flush(console);
    writeText(c.offset);
    // The candidates set up beyond c have drawn from the generator, which
    // goes back to where c's draw left it; the filter and the candidate
    // start afresh with the next list.
    if (beyond) *random = c.generator;
    list = nullptr;
    random = nullptr;
    return end;
  }
};

LargeNumberSearch::LargeNumberSearch(SearchOptions options)
    : state_(std::make_unique<State>(options)) {
  assert(options.lanes >= 1 && options.lanes <= kEngineLanes);
}

LargeNumberSearch::~LargeNumberSearch() = default;

// The set-up of a candidate the filter passes, with the clock reading
// seedTime: its draw, its binary form, added to the batch as lanes[count].
// Out of line: the candidates the filter turns away, most of a list, take
// only the reading and the draw's state in the loop of run.
[[gnu::noinline]] void LargeNumberSearch::State::setUp(double seedTime, int& count) {
  const std::array<std::uint64_t, kWitnessCount>& drawn = draws.draw(*random, seedTime);
  SetUpCandidate& c = lanes[static_cast<std::size_t>(count++)];
  lanesWritten = std::max(lanesWritten, count);
  c.offset = candidate.offset();
  c.binary.words = candidate.wordCount();
  c.binary.p = candidate.words();
  engine.complete(c.binary);
  c.witnesses = drawn;
  c.generator = *random;
}

// The step to the next candidate, with the filter's residues.
void LargeNumberSearch::State::step() {
  const std::uint32_t delta = candidate.step();
  if (filtered) filter.advance(delta);
}

void LargeNumberSearch::State::writeText(std::uint64_t offset) {
  assert(offset >= textOffset);
  advanceText(list->startText, offset - textOffset);
  textOffset = offset;
}

// Candidates are set up in their order, each drawing its witnesses from the
// generator state the one before left and reading the clock, and stepped at
// once; every candidate the filter passes takes a lane. A batch ends when its
// lanes are full, before the last one is stepped. Then the first witness
// tests of the batch run side by side and the results are taken in candidate
// order: a candidate that passes its first gets witnesses 2 to 25 (below
// 2^64 the proof of its primality in their place, and the witnesses where it
// is composite; those of all such candidates of the batch are tested before
// the first verdict is taken, side by side where they are short), and a
// prime is counted and printed. So every candidate is
// drawn the same witnesses and given the same verdict as one at a time, and
// the screen is the same; nothing else ends a batch, since the engine takes
// candidates of any sizes side by side (a change of digit count or of word
// count included), and the list's end is only known from the verdicts. When
// the list ends at a candidate (the prime that completes it, or the last one
// judged when a stop is asked for), the candidates set up beyond it are
// dropped and the search is put back to it: they have read the clock, which
// is all that shows of them. The stop is a flag's read after every verdict,
// nothing per candidate set up.
ListEnd LargeNumberSearch::run(Console& console, ListState& list, RandomSource& random) {
  assert(list.startText.size() > static_cast<std::size_t>(kSmallDigitLimit));
  assert(isPlainDecimal(list.startText));
  State& st = *state_;
  // A step past a power of ten adds one digit; with room for it the text is
  // rewritten in place for the rest of the list.
  list.startText.reserve(static_cast<std::size_t>(kMaxCandidateDigits));
  st.list = &list;
  st.random = &random;
  st.filtered = st.options.smallPrimeFilter;
  st.candidate.start(list.startText);
  st.textOffset = 0;
  const int lanes = st.options.lanes;

  list.listStartTime = console.clockSeconds();
  if (st.filtered) {
    const int digits = static_cast<int>(list.startText.size());
    st.filter.start(st.candidate.words().data(), st.candidate.wordCount(),
                    SmallPrimeFilter::primesFor(digits, list.primesWanted),
                    SmallPrimeFilter::windowFor(digits, list.primesWanted));
  }
  unsigned batches = 0;
  for (;;) {
    if (++batches % kBatchesPerScreenCheck == 0) console.checkScreen();
    // Each candidate reads the clock and draws its witnesses; one the filter
    // turns away draws them for the generator's state only (no pass reads
    // them), and the others are set up.
    int count = 0;
    for (;;) {
      const double seedTime = console.clockSeconds();
      if (st.filtered && st.filter.hasSmallFactor()) {
        st.draws.skip(random, seedTime);
      } else {
        st.setUp(seedTime, count);
        if (count == lanes) break;
      }
      st.step();
    }

    const BinaryCandidate* candidates[kEngineLanes];
    std::uint64_t firstWitnesses[kEngineLanes];
    for (int i = 0; i < count; ++i) {
      candidates[i] = &st.lanes[static_cast<std::size_t>(i)].binary;
      firstWitnesses[i] = st.lanes[static_cast<std::size_t>(i)].witnesses[0];
    }
    const std::uint32_t passed = st.engine.passEach(candidates, firstWitnesses, count);
    // Witnesses 2 to 25 of every candidate that passed its first, side by
    // side where they are short.
    const BinaryCandidate* further[kEngineLanes];
    const std::uint64_t* furtherWitnesses[kEngineLanes];
    int furtherCount = 0;
    for (int i = 0; i < count; ++i) {
      if ((passed >> i & 1) == 0) continue;
      const State::SetUpCandidate& c = st.lanes[static_cast<std::size_t>(i)];
      further[furtherCount] = &c.binary;
      furtherWitnesses[furtherCount++] = c.witnesses.data() + 1;
    }
    const std::uint32_t furtherPassed =
        st.engine.allPassOrProvenEach(further, furtherWitnesses, furtherCount);
    int furtherIndex = 0;
    for (int i = 0; i < count; ++i) {
      const State::SetUpCandidate& c = st.lanes[static_cast<std::size_t>(i)];
      bool prime = false;
      if ((passed >> i & 1) != 0) prime = (furtherPassed >> furtherIndex++ & 1) != 0;
      const bool beyond = i + 1 < count;
      // A stop asked for comes before c's row; the list ends at c, the last
      // candidate whose verdict is taken, as a list that is complete there.
      if (console.stopRequested()) return st.endAt(console, c, beyond, ListEnd::kInterrupted);
      if (!prime) continue;
      list.primesFound += 1;
      st.writeText(c.offset);
      st.rows.addLarge(console, list.primesFound, list.startText);
      if (list.primesFound >= list.primesWanted) {
        return st.endAt(console, c, beyond, ListEnd::kComplete);
      }
      if (console.stopRequested()) return st.endAt(console, c, beyond, ListEnd::kInterrupted);
    }
    // The rows go out batch by batch, as soon as the batch's verdicts are known.
    st.rows.flush(console);
    st.step();
  }
}

void LargeNumberSearch::clearWorkingArrays() {
  State& st = *state_;
  std::memset(static_cast<void*>(st.lanes.data()), 0,
              sizeof(State::SetUpCandidate) * static_cast<std::size_t>(st.lanesWritten));
  st.lanesWritten = 0;
  st.candidate = SteppedCandidate{};
}

}  // namespace primi
