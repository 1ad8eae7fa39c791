#include "primes/wheel_sieve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "primes/odd_primes.hpp"
#include "reference/odd_divisors.hpp"
#include "support/gmp_primes.hpp"
#include "support/machine_forms.hpp"

namespace primi {
namespace {

using testing::isPrimeByGmp;
using testing::kTwoTo40;
using testing::kTwoTo53;
using testing::nextPrimeByGmp;

constexpr std::uint64_t kSegmentNumbers = std::uint64_t{kWheelSpan} * kSegmentBytes;

std::uint64_t floorSqrt(std::uint64_t x) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
  while (r * r > x) --r;
  while ((r + 1) * (r + 1) <= x) ++r;
  return r;
}

// The alive numbers of the segment last sieved, in order, read bit by bit
// from its words; every bit past wordCount() words is outside the segment.
std::vector<std::uint64_t> aliveNumbers(const WheelSieve& sieve) {
  std::vector<std::uint64_t> alive;
  for (int w = 0; w < sieve.wordCount(); ++w) {
    for (std::uint64_t bits = sieve.word(w); bits != 0; bits &= bits - 1) {
      alive.push_back(sieve.low() + 240 * static_cast<std::uint64_t>(w) +
                      kWheelBitValue[static_cast<std::size_t>(std::countr_zero(bits))]);
    }
  }
  return alive;
}

// The numbers from `from` to `to` (inclusive) for which `alive` holds.
std::vector<std::uint64_t> numbersWhere(std::uint64_t from, std::uint64_t to,
                                        const std::function<bool(std::uint64_t)>& alive) {
  std::vector<std::uint64_t> numbers;
  for (std::uint64_t n = from; n <= to; ++n) {
    if (alive(n)) numbers.push_back(n);
  }
  return numbers;
}

// Whether n has a prime factor p <= limit other than itself: the odd numbers
// from 3 to limit tried in turn (the smallest divisor is prime).
bool hasSmallFactor(std::uint64_t n, std::uint64_t limit) {
  if (n % 2 == 0) return n != 2;
  for (std::uint64_t d = 3; d <= limit && d < n; d += 2) {
    if (n % d == 0) return true;
  }
  return false;
}

// At once, and as a list whose root grows takes them: limits on both sides of
// the end of the table of odd primes, from which the first ones come.
TEST(WheelSieveTest, FindsTheOddPrimesBelowItsBound) {
  const std::vector<std::uint32_t> growing = {1,
                                              100,
                                              kOddPrimeTableBound - 1,
                                              kOddPrimeTableBound,
                                              kOddPrimeTableBound + 1,
                                              3 * kOddPrimeTableBound,
                                              kSievingPrimeBound};
  for (const std::vector<std::uint32_t>& limits :
       {std::vector<std::uint32_t>{kSievingPrimeBound}, growing}) {
    const auto sieve = std::make_unique<WheelSieve>();
    sieve->startAt(kTwoTo40 + 1);
    for (const std::uint32_t limit : limits) sieve->sieveNext(1, limit);
    ASSERT_EQ(sieve->primeCount(), kSievingPrimeCount);
    std::uint64_t expected = 2;
    for (int i = 0; i < kSievingPrimeCount; ++i) {
      expected = nextPrimeByGmp(expected);
      ASSERT_EQ(sieve->prime(i), expected) << i;
    }
    EXPECT_GT(nextPrimeByGmp(expected), kSievingPrimeBound);
  }
}

TEST(WheelSieveTest, BitsStandForTheNumbersCoprimeTo30) {
  std::vector<std::uint64_t> coprime;
  for (std::uint64_t n = 0; n < 240; ++n) {
    if (n % 2 != 0 && n % 3 != 0 && n % 5 != 0) coprime.push_back(n);
  }
  ASSERT_EQ(coprime.size(), kWheelBitValue.size());
  for (std::size_t b = 0; b < coprime.size(); ++b) EXPECT_EQ(kWheelBitValue[b], coprime[b]) << b;
}

// Consecutive segments of the given sizes in bytes from the first number
// `first` on, each sieved by the primes up to the square root of its last
// number: alive exactly at the primes from `first` on.
void expectPrimesAlive(WheelSieve& sieve, std::uint64_t first, std::initializer_list<int> sizes) {
  sieve.startAt(first);
  std::uint64_t low = first - first % kWheelSpan;
  for (const int bytes : sizes) {
    const std::uint64_t last =
        low + std::uint64_t{kWheelSpan} * static_cast<std::uint64_t>(bytes) - 1;
    ASSERT_EQ(sieve.nextLow(), low);
    sieve.sieveNext(bytes, static_cast<std::uint32_t>(floorSqrt(last)));
    EXPECT_EQ(sieve.low(), low);
    EXPECT_EQ(sieve.wordCount(), (bytes + 7) / 8);
    ASSERT_EQ(aliveNumbers(sieve), numbersWhere(std::max(low, first), last, isPrimeByGmp))
        << "segment from " << low << " of " << bytes << " bytes";
    low = last + 1;
  }
  EXPECT_EQ(sieve.nextLow(), low);
}

TEST(WheelSieveTest, SegmentsSievedThroughTheRootHoldThePrimes) {
  const auto sieve = std::make_unique<WheelSieve>();
  // From 7 the pattern's primes are kept, 1 is not alive, and the sieving
  // primes join one by one as the roots pass them; segments of a byte, of a
  // word and a byte, and of whole words.
  expectPrimesAlive(*sieve, 7, {1, 1, 2, 7, 8, 9, 64, 1000, kSegmentBytes});
  expectPrimesAlive(*sieve, 999001, {kSegmentBytes, 5, 4095});
  expectPrimesAlive(*sieve, 999999000001, {kSegmentBytes, 333, 17});
  // The last segments sieved through below 2^40, with every sieving prime.
  expectPrimesAlive(*sieve, kTwoTo40 - 2 * kSegmentNumbers - 1, {kSegmentBytes, kSegmentBytes});
}

TEST(WheelSieveTest, SegmentsFromSevenKeepTheVerdictsOfTrialDivision) {
  const auto sieve = std::make_unique<WheelSieve>();
  sieve->startAt(7);
  std::uint64_t low = 0;
  std::vector<std::uint64_t> alive = {3, 5};  // off the wheel
  for (int segment = 0; segment < 12; ++segment) {
    const int bytes = segment % 2 == 0 ? 999 : 4096;
    const std::uint64_t last =
        low + std::uint64_t{kWheelSpan} * static_cast<std::uint64_t>(bytes) - 1;
    sieve->sieveNext(bytes, static_cast<std::uint32_t>(floorSqrt(last)));
    const std::vector<std::uint64_t> segmentAlive = aliveNumbers(*sieve);
    alive.insert(alive.end(), segmentAlive.begin(), segmentAlive.end());
    low = last + 1;
  }
  std::vector<std::uint64_t> expected;
  for (std::uint64_t x = 3; x < low; x += 2) {
    if (!reference::hasOddDivisor(static_cast<double>(x))) expected.push_back(x);
  }
  EXPECT_EQ(alive, expected);
}

// A start on each of the 30 residues: the numbers below it are never alive,
// at the first byte of a segment and past it, and from below its root on.
TEST(WheelSieveTest, AStartInEveryResidueClass) {
  const auto sieve = std::make_unique<WheelSieve>();
  for (const std::uint64_t base :
       {std::uint64_t{0}, std::uint64_t{990}, std::uint64_t{999999999990},
        kTwoTo40 - kTwoTo40 % kWheelSpan - 30 * 1000}) {
    for (std::uint64_t r = 0; r < 30; ++r) {
      const std::uint64_t first = std::max<std::uint64_t>(base + r, 7);
      SCOPED_TRACE(first);
      sieve->startAt(first);
      const int bytes = 3;
      const std::uint64_t last = base + std::uint64_t{kWheelSpan} * bytes - 1;
      sieve->sieveNext(bytes, static_cast<std::uint32_t>(floorSqrt(last)));
      EXPECT_EQ(sieve->low(), base);
      EXPECT_EQ(aliveNumbers(*sieve), numbersWhere(first, last, isPrimeByGmp));
    }
  }
}

// Segments whose first and last numbers (bit 0 of byte 0, bit 7 of the last
// byte) are multiples of a sieving prime of each class mod 30, reached with
// the offset kept from the segment before, or primes.
TEST(WheelSieveTest, MultiplesAndPrimesOnTheEdgesOfSegments) {
  const auto sieve = std::make_unique<WheelSieve>();
  const std::uint64_t around = 1000000000000;
  const int bytes = 64;
  for (const std::uint64_t residue : {1, 7, 11, 13, 17, 19, 23, 29}) {
    std::uint64_t p = 1001;
    while (p % 30 != residue || !isPrimeByGmp(p)) p += 2;
    for (const std::uint64_t edge : {std::uint64_t{1}, std::uint64_t{29}}) {
      SCOPED_TRACE(std::to_string(p) + " on " + std::to_string(edge));
      // The first multiple of p above `around` that is edge mod 30.
      std::uint64_t m = (around / p + 1) * p;
      while (m % 30 != edge) m += p;
      const std::uint64_t low =
          edge == 1 ? m - 1 : m + 1 - std::uint64_t{kWheelSpan} * static_cast<std::uint64_t>(bytes);
      const std::uint64_t last = low + std::uint64_t{kWheelSpan} * bytes - 1;
      ASSERT_EQ(m, edge == 1 ? low + 1 : last);
      sieve->startAt(low - 59);
      sieve->sieveNext(2, static_cast<std::uint32_t>(floorSqrt(low - 1)));
      sieve->sieveNext(bytes, static_cast<std::uint32_t>(floorSqrt(last)));
      const std::vector<std::uint64_t> alive = aliveNumbers(*sieve);
      EXPECT_EQ(alive, numbersWhere(low, last, isPrimeByGmp));
      EXPECT_EQ(std::find(alive.begin(), alive.end(), m), alive.end());
    }
  }
  // A prime on the first and on the last number of a segment.
  const std::uint64_t wheelLow = around - around % kWheelSpan;
  std::uint64_t firstPrime = wheelLow + 1;
  while (!isPrimeByGmp(firstPrime)) firstPrime += 30;
  expectPrimesAlive(*sieve, firstPrime, {5});
  std::uint64_t lastPrime = wheelLow + 29;
  while (!isPrimeByGmp(lastPrime)) lastPrime += 30;
  expectPrimesAlive(*sieve, lastPrime - 29 - 30 * 4, {5});
}

// Segments struck out by fewer primes than their root, as above 2^40, after
// segments sieved through: alive exactly where no prime up to the limit (and
// at least up to 67, the patterns') divides but the number itself, and the
// offsets stay right as the limit falls and rises.
TEST(WheelSieveTest, SegmentsStruckOutByTheSmallPrimesKeepTheRest) {
  const auto sieve = std::make_unique<WheelSieve>();
  constexpr std::uint32_t kRoot = 0;  // the root of the segment's last number
  struct Start {
    std::uint64_t first;
    std::uint32_t firstLimit;
  };
  for (const Start start : {Start{10000001, kRoot}, Start{kTwoTo40 - 30 * 4096 + 1, kRoot},
                            Start{kTwoTo53 + 28 - 30 * 18288 + 1, 4093}}) {
    sieve->startAt(start.first);
    std::uint64_t low = start.first - start.first % kWheelSpan;
    const std::pair<int, std::uint32_t> steps[] = {{4096, start.firstLimit},
                                                   {4096, 997},
                                                   {1, 997},
                                                   {4095, 101},
                                                   {2000, 1009},
                                                   {2000, 3},
                                                   {2000, 16384}};
    for (const auto& step : steps) {
      const int bytes = step.first;
      const std::uint32_t stepLimit = step.second;
      SCOPED_TRACE(low);
      const std::uint64_t last =
          low + std::uint64_t{kWheelSpan} * static_cast<std::uint64_t>(bytes) - 1;
      const auto limit =
          stepLimit == kRoot ? static_cast<std::uint32_t>(floorSqrt(last)) : stepLimit;
      sieve->sieveNext(bytes, limit);
      const std::uint64_t struck = std::max<std::uint32_t>(limit, kLargestPatternPrime);
      const std::vector<std::uint64_t> expected =
          numbersWhere(std::max(low, start.first), last, [&](std::uint64_t n) {
            if (n % 3 == 0 || n % 5 == 0) return false;
            return stepLimit == kRoot ? isPrimeByGmp(n) : !hasSmallFactor(n, struck);
          });
      ASSERT_EQ(aliveNumbers(*sieve), expected);
      low = last + 1;
    }
  }
}

// The last byte below 2^53 holds 2^53 - 1 and the numbers past 2^53 up to
// 2^53 + 28: the sieve's verdicts hold there too.
TEST(WheelSieveTest, TheSegmentsUpToTheLastByteBelow2To53) {
  const auto sieve = std::make_unique<WheelSieve>();
  const std::uint64_t lastLow = kTwoTo53 - kTwoTo53 % kWheelSpan;
  ASSERT_EQ(kTwoTo53 - lastLow, 2u);
  for (const int bytes : {1, 8, 100}) {
    SCOPED_TRACE(bytes);
    const std::uint64_t first =
        lastLow - std::uint64_t{kWheelSpan} * static_cast<std::uint64_t>(bytes - 1) + 1;
    sieve->startAt(first);
    sieve->sieveNext(bytes, 1u << 14);
    EXPECT_EQ(sieve->nextLow(), kTwoTo53 + 28);
    EXPECT_EQ(aliveNumbers(*sieve), numbersWhere(first, kTwoTo53 + 27, [](std::uint64_t n) {
                return n % 3 != 0 && n % 5 != 0 && !hasSmallFactor(n, 1u << 14);
              }));
  }
}

}  // namespace
}  // namespace primi
