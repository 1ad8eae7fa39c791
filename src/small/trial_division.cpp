#include "small/trial_division.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/limits.hpp"
#include "small/odd_sieve.hpp"
#include "small/strong_bases.hpp"

namespace primi {

namespace {

// Where the sieve does not reach the root, a segment is struck out by the odd
// primes up to this bound, and what is left is decided by the
// strong-probable-prime tests. Lists take the same time from 2^12 to 2^16;
// beyond, the primes' passes over each segment cost more than the tests they
// save.
constexpr std::uint32_t kPresieveLimit = 1u << 14;

// floor(sqrt(x)) for x < 2^53, where the rounded square root can be one too
// large (for x = k^2 - 1).
std::uint64_t floorSqrt(std::uint64_t x) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
  while (r * r > x) --r;
  while ((r + 1) * (r + 1) <= x) ++r;
  return r;
}

void printResultLine(Console& console, double count, std::uint64_t prime) {
  console.printNumber(count, ItemEnd::kStay);
  console.printText(")  ", ItemEnd::kStay);
  console.printNumber(static_cast<double>(prime), ItemEnd::kStay);
  console.printText(" \x8A PRIMO", ItemEnd::kEndLine);
}

}  // namespace

// Whether x, odd and below 2^53, has an odd divisor d with 3 <= d <= floor(sqrt(x)).
// Below 2^53 the rounded quotient x / d is whole exactly when d divides x.
// (sqrt can round k^2 - 1 up to k, but then k is even and no odd divisor is
// added.)
struct SmallNumberSearch::State {
  OddSieve sieve;
};

// Default-initialized, not zeroed: the sieve writes its arrays before it
// reads them, and a run without small lists never touches them.
SmallNumberSearch::SmallNumberSearch() : state_(new State) {}

SmallNumberSearch::~SmallNumberSearch() = default;

SmallSearchEnd SmallNumberSearch::run(Console& console, ListState& list) {
  assert(list.startValue == std::floor(list.startValue) && list.startValue < kExactWholeLimit);
  // The candidates are the odd numbers from the start itself when it is odd,
  // from the odd number below it when it is even.
  auto first = static_cast<std::uint64_t>(list.startValue);
  if (first % 2 == 0) --first;
  assert(first >= 3);

  OddSieve& sieve = state_->sieve;
  sieve.startAt(first);
  for (;;) {
    if (console.stopRequested()) return SmallSearchEnd::kInterrupted;
    const std::uint64_t low = sieve.nextLow();
    if (low >= kExactIntegerLimit) {
      // low is 2^53 + 1, the first odd number past the range.
      list.startText = std::to_string(low);
      return SmallSearchEnd::kExactRangeLeft;
    }
    // Near x about one odd number in ln(x) / 2 is prime: a segment holds the
    // slots of the primes still wanted, a quarter more and a few, so a short
    // list sieves little more than it lists.
    const double wantedSlots =
        (list.primesWanted - list.primesFound) * std::log(static_cast<double>(low)) * 0.625 + 64;
    const std::uint64_t rangeLeft = (kExactIntegerLimit + 1 - low) / 2;
    int slots = wantedSlots < kSegmentSlots ? static_cast<int>(wantedSlots) : kSegmentSlots;
    if (rangeLeft < static_cast<std::uint64_t>(slots)) slots = static_cast<int>(rangeLeft);
    const std::uint64_t last = low + 2 * static_cast<std::uint64_t>(slots - 1);
    // Up to 2^40 the sieve can strike the segment by every prime up to the
    // root and leave the primes alone, at the cost of the primes' first
    // offsets in each list. It does so when the segment's slots are at least
    // a tenth as many as those primes (about root / (ln root - 1)), where it
    // lists faster than the tests: near 10^11 from about 180 primes on, near
    // 10^12 from about 500. Otherwise the primes up to kPresieveLimit strike
    // it and the tests decide among what they leave. Sieving through beyond
    // 2^40 would pay only for lists of many thousand primes, and its table
    // would grow to megabytes.
    const std::uint64_t root = floorSqrt(last);
    const double rootPrimes = static_cast<double>(root) / (std::log(static_cast<double>(root)) - 1);
    const bool sievedThrough =
        root < kPresieveLimit || (root <= kSievingPrimeBound && 10 * wantedSlots >= rootPrimes);
    sieve.sieveNext(slots, sievedThrough ? static_cast<std::uint32_t>(root) : kPresieveLimit);
    for (int k = sieve.nextAlive(0); k < slots; k = sieve.nextAlive(k + 1)) {
      const std::uint64_t x = low + 2 * static_cast<std::uint64_t>(k);
      if (!sievedThrough && !isPrimeByStrongBases(x)) continue;
      if (console.stopRequested()) return SmallSearchEnd::kInterrupted;
      list.primesFound = list.primesFound + 1;
      printResultLine(console, list.primesFound, x);
      if (list.primesFound >= list.primesWanted) {
        list.elapsedSeconds = elapsedSince(console, list.listStartTime);
        console.printText("", ItemEnd::kEndLine);
        printTimeLine(console, list.elapsedSeconds);
        return SmallSearchEnd::kListComplete;
      }
    }
  }
}

SmallSearchEnd trialDivisionSearch(Console& console, ListState& list, const CpuFeatures&) {
  SmallNumberSearch search;
  return search.run(console, list);
}

}  // namespace primi
