#include "small/small_search.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include "list/result_rows.hpp"
#include "platform/limits.hpp"
#include "primes/wheel_sieve.hpp"
#include "small/strong_batch.hpp"

namespace primi {

namespace {

// Where the sieve does not reach the root, a segment is struck out by the
// primes up to about as many as the numbers of the primes still wanted, and
// what is left is decided by the strong tests: near 10^15 lists of 100, 1000
// and 10000 primes take least time with the primes up to 2^12 to 2^13, 2^15
// to 2^16 and 2^17 to 2^18. A prime costs its first multiple once a list and
// a pass over each segment; it saves the tests of the numbers it strikes.
constexpr double kLeastTestLimit = 1 << 12;
constexpr double kMostTestLimit = 1 << 18;

// The first number of the wheel's last byte below 2^53, which holds 2^53 - 1
// (2^53 = 2 mod 30).
constexpr std::uint64_t kLastLow = kExactIntegerLimit - kExactIntegerLimit % kWheelSpan;

// floor(sqrt(x)) for x < 2^53, where the rounded square root can be one too
// large (for x = k^2 - 1).
std::uint64_t floorSqrt(std::uint64_t x) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
  while (r * r > x) --r;
  while ((r + 1) * (r + 1) <= x) ++r;
  return r;
}

}  // namespace

// The sieve and the rows, kept for every list of the run: the sieving primes
// found for one list serve the lists after it.
struct SmallNumberSearch::State {
  explicit State(const CpuFeatures& cpu) : tests(cpu) {}
  WheelSieve sieve;
  ResultRows rows;
  StrongBatch tests;
};

// The sieve default-initialized, not zeroed: it writes its arrays before it
// reads them, and a run without small lists never touches them.
SmallNumberSearch::SmallNumberSearch(const CpuFeatures& cpu) : state_(new State(cpu)) {}

SmallNumberSearch::~SmallNumberSearch() = default;

SmallSearchEnd SmallNumberSearch::run(Console& console, ListState& list) {
  assert(list.startValue == std::floor(list.startValue) && list.startValue < kExactWholeLimit);
  // The candidates are the odd numbers from the start itself when it is odd,
  // from the odd number below it when it is even.
  auto first = static_cast<std::uint64_t>(list.startValue);
  if (first % 2 == 0) --first;
  assert(first >= 3);

  ResultRows& rows = state_->rows;
  // Counts the prime x and holds its row; true when the list is complete.
  const auto listPrime = [&](std::uint64_t x) {
    list.primesFound = list.primesFound + 1;
    rows.addSmall(console, list.primesFound, x);
    return list.primesFound >= list.primesWanted;
  };
  const auto complete = [&] {
    rows.flush(console);
    list.elapsedSeconds = elapsedSince(console, list.listStartTime);
    console.printText("", ItemEnd::kEndLine);
    printTimeLine(console, list.elapsedSeconds);
    return SmallSearchEnd::kListComplete;
  };
  // A stop asked for comes before the next prime's row: the rows held so far
  // go out, and the list ends there.
  const auto interrupted = [&] {
    rows.flush(console);
    return SmallSearchEnd::kInterrupted;
  };
  // A prime the tests found, in order: true when it ends the list, with the
  // end in `end`.
  StrongBatch& tests = state_->tests;
  tests.clear();
  SmallSearchEnd end = SmallSearchEnd::kListComplete;
  const auto testedPrime = [&](std::uint64_t x) {
    if (console.stopRequested()) {
      end = SmallSearchEnd::kInterrupted;
      return true;
    }
    end = SmallSearchEnd::kListComplete;
    return listPrime(x);
  };
  const auto ended = [&] {
    return end == SmallSearchEnd::kInterrupted ? interrupted() : complete();
  };

  if (console.stopRequested()) return interrupted();
  // 3 and 5 are not on the wheel.
  for (const std::uint64_t x : {std::uint64_t{3}, std::uint64_t{5}}) {
    if (first <= x && listPrime(x)) return complete();
  }
  WheelSieve& sieve = state_->sieve;
  sieve.startAt(std::max<std::uint64_t>(first, 7));
  for (std::uint64_t low = sieve.nextLow(); low <= kLastLow; low = sieve.nextLow()) {
    if (console.stopRequested()) return interrupted();
    // Near x about one number in ln(x) is prime: a segment holds the numbers
    // of the primes still wanted, a quarter more and a few, so a short list
    // sieves little more than it lists.
    const double wantedNumbers =
        (list.primesWanted - list.primesFound) *
            std::log(static_cast<double>(std::max<std::uint64_t>(low, kWheelSpan))) * 1.25 +
        128;
    const double wantedBytes = wantedNumbers / kWheelSpan + 1;
    int bytes = wantedBytes < kSegmentBytes ? static_cast<int>(wantedBytes) : kSegmentBytes;
    bytes = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes),
                                                     (kLastLow - low) / kWheelSpan + 1));
    const std::uint64_t last =
        std::min(low + kWheelSpan * static_cast<std::uint64_t>(bytes) - 1, kExactIntegerLimit - 1);
    // Up to 2^40 the sieve can strike the segment by every prime up to the
    // root and leave the primes alone, at the cost of the primes' first
    // multiples in each list (some 6 ns a prime). It does so when the
    // segment's numbers are at least half as many as those primes (about
    // root / (ln root - 1)), where it lists faster than the tests: from 2^30
    // to 2^40 the two take the same time at 0.45 to 0.6 of them. Otherwise
    // fewer primes strike it (testLimit) and the tests decide among what they
    // leave. Sieving through beyond 2^40 would pay only for lists of many
    // thousand primes, and its table would grow to megabytes.
    const std::uint64_t root = floorSqrt(last);
    const double rootPrimes = static_cast<double>(root) / (std::log(static_cast<double>(root)) - 1);
    const auto testLimit =
        static_cast<std::uint64_t>(std::clamp(wantedNumbers, kLeastTestLimit, kMostTestLimit));
    const bool sievedThrough =
        root <= testLimit || (root <= kSievingPrimeBound && 2 * wantedNumbers >= rootPrimes);
    sieve.sieveNext(bytes, static_cast<std::uint32_t>(sievedThrough ? root : testLimit));
    const int words = sieve.wordCount();
    for (int w = 0; w < words; ++w) {
      const std::uint64_t wordLow = low + 240 * static_cast<std::uint64_t>(w);
      for (std::uint64_t alive = sieve.word(w); alive != 0; alive &= alive - 1) {
        const std::uint64_t x =
            wordLow + kWheelBitValue[static_cast<std::size_t>(std::countr_zero(alive))];
        // Past 2^53 - 1 nothing is left below 2^53.
        if (x >= kExactIntegerLimit) break;
        // Tested only where the root passes 2^12: there x is far above 23.
        if (!sievedThrough) {
          if (tests.add(x, testedPrime)) return ended();
          continue;
        }
        if (console.stopRequested()) return interrupted();
        if (listPrime(x)) return complete();
      }
      // Where the tests decide, a segment takes up to some tens of
      // milliseconds: its rows go out every 16 words (3840 numbers, about a
      // tenth of a millisecond of tests) as well.
      if (!sievedThrough && w % 16 == 15) rows.flush(console);
    }
    // The rows of a segment go out together: on a terminal they show within
    // a segment's time of their primes. The candidates the tests hold are
    // decided first, so that the next segment is sized for the primes still
    // wanted.
    if (tests.drain(testedPrime)) return ended();
    rows.flush(console);
  }
  // The next candidate, 2^53 + 1, is the first odd number past the range.
  rows.flush(console);
  list.startText = std::to_string(kExactIntegerLimit + 1);
  return SmallSearchEnd::kExactRangeLeft;
}

SmallSearchEnd trialDivisionSearch(Console& console, ListState& list, const CpuFeatures& cpu) {
  SmallNumberSearch search(cpu);
  return search.run(console, list);
}

}  // namespace primi
