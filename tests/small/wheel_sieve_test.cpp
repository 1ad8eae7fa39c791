#include "small/odd_sieve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "reference/odd_divisors.hpp"
#include "small/trial_division.hpp"
#include "support/gmp_primes.hpp"

namespace primi {
namespace {

using testing::isPrimeByGmp;
using testing::nextPrimeByGmp;

constexpr std::uint64_t kTwoTo40 = std::uint64_t{1} << 40;

std::uint64_t floorSqrt(std::uint64_t x) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
  while (r * r > x) --r;
  while ((r + 1) * (r + 1) <= x) ++r;
  return r;
}

// The alive slots of the segment last sieved, as a string of 0 and 1.
std::string aliveSlots(const OddSieve& sieve, int slots) {
  std::string alive(static_cast<std::size_t>(slots), '0');
  for (int k = sieve.nextAlive(0); k < slots; k = sieve.nextAlive(k + 1)) {
    alive[static_cast<std::size_t>(k)] = '1';
  }
  return alive;
}

// Whether x has an odd prime factor p <= limit with p * p <= x: the odd
// numbers from 3 to limit tried in turn (the smallest odd divisor is prime).
bool hasSmallOddFactor(std::uint64_t x, std::uint64_t limit) {
  for (std::uint64_t d = 3; d <= limit && d * d <= x; d += 2) {
    if (x % d == 0) return true;
  }
  return false;
}

TEST(OddSieveTest, FindsTheOddPrimesBelowItsBound) {
  const auto sieve = std::make_unique<OddSieve>();
  sieve->startAt(kTwoTo40 + 1);
  sieve->sieveNext(1, kSievingPrimeBound);
  ASSERT_EQ(sieve->primeCount(), kSievingPrimeCount);
  std::uint64_t expected = 2;
  for (int i = 0; i < kSievingPrimeCount; ++i) {
    expected = nextPrimeByGmp(expected);
    ASSERT_EQ(sieve->prime(i), expected) << i;
  }
  EXPECT_GT(nextPrimeByGmp(expected), kSievingPrimeBound);
}

// Consecutive segments of the given sizes from `low`, each sieved by the odd
// primes up to the square root of its last number: alive exactly at the primes.
void expectPrimesAlive(OddSieve& sieve, std::uint64_t low, std::initializer_list<int> sizes) {
  sieve.startAt(low);
  for (const int slots : sizes) {
    const std::uint64_t last = low + 2 * static_cast<std::uint64_t>(slots - 1);
    sieve.sieveNext(slots, static_cast<std::uint32_t>(floorSqrt(last)));
    std::string expected(static_cast<std::size_t>(slots), '0');
    for (int k = 0; k < slots; ++k) {
      if (isPrimeByGmp(low + 2 * static_cast<std::uint64_t>(k))) {
        expected[static_cast<std::size_t>(k)] = '1';
      }
    }
    ASSERT_EQ(aliveSlots(sieve, slots), expected) << "segment from " << low;
    low = last + 2;
  }
  EXPECT_EQ(sieve.nextLow(), low);
}

TEST(OddSieveTest, SegmentsSievedThroughTheRootHoldThePrimes) {
  const auto sieve = std::make_unique<OddSieve>();
  // From 3 the sieving primes join one by one as the roots pass them.
  expectPrimesAlive(*sieve, 3, {1, 2, 3, 7, 64, 1000, kSegmentSlots, kSegmentSlots});
  expectPrimesAlive(*sieve, 999001, {kSegmentSlots, 5, kSegmentSlots});
  expectPrimesAlive(*sieve, 999999000001, {kSegmentSlots, 333, kSegmentSlots});
  // The last segments sieved through below 2^40, with every sieving prime.
  expectPrimesAlive(*sieve, kTwoTo40 - 4 * kSegmentSlots - 1, {kSegmentSlots, kSegmentSlots});
}

TEST(OddSieveTest, SegmentsFromThreeKeepTheVerdictsOfTrialDivision) {
  const auto sieve = std::make_unique<OddSieve>();
  std::uint64_t low = 3;
  sieve->startAt(low);
  for (int segment = 0; segment < 40; ++segment) {
    const int slots = segment % 2 == 0 ? kSegmentSlots : 999;
    const std::uint64_t last = low + 2 * static_cast<std::uint64_t>(slots - 1);
    sieve->sieveNext(slots, static_cast<std::uint32_t>(floorSqrt(last)));
    for (int k = 0, alive = sieve->nextAlive(0); k < slots; ++k) {
      const std::uint64_t x = low + 2 * static_cast<std::uint64_t>(k);
      ASSERT_EQ(alive == k, !hasOddDivisor(static_cast<double>(x))) << x;
      if (alive == k) alive = sieve->nextAlive(k + 1);
    }
    low = last + 2;
  }
}

// Segments struck out by fewer primes than their root, as above 2^40, after
// segments sieved through: alive exactly where no odd prime up to the limit
// divides, and the offsets stay right as the limit falls and rises.
TEST(OddSieveTest, SegmentsStruckOutByTheSmallPrimesKeepTheRest) {
  const auto sieve = std::make_unique<OddSieve>();
  constexpr std::uint32_t kRoot = 0;  // the root of the segment's last number
  struct Start {
    std::uint64_t low;
    std::uint32_t firstLimit;
  };
  for (const Start start : {Start{10000001, kRoot}, Start{kTwoTo40 - 2 * 4096 + 1, kRoot},
                            Start{(std::uint64_t{1} << 53) - 2 * 16288 + 1, 4093}}) {
    std::uint64_t low = start.low;
    sieve->startAt(low);
    const std::pair<int, std::uint32_t> steps[] = {
        {4096, start.firstLimit}, {4096, 997}, {1, 997}, {4095, 101}, {2000, 1009}, {2000, 3}};
    for (const auto& [slots, stepLimit] : steps) {
      SCOPED_TRACE(low);
      const std::uint64_t last = low + 2 * static_cast<std::uint64_t>(slots - 1);
      const auto limit =
          stepLimit == kRoot ? static_cast<std::uint32_t>(floorSqrt(last)) : stepLimit;
      sieve->sieveNext(slots, limit);
      std::string expected(static_cast<std::size_t>(slots), '0');
      for (int k = 0; k < slots; ++k) {
        const std::uint64_t x = low + 2 * static_cast<std::uint64_t>(k);
        const bool alive = stepLimit == kRoot ? isPrimeByGmp(x) : !hasSmallOddFactor(x, limit);
        if (alive) expected[static_cast<std::size_t>(k)] = '1';
      }
      ASSERT_EQ(aliveSlots(*sieve, slots), expected);
      low = last + 2;
    }
  }
}

}  // namespace
}  // namespace primi
