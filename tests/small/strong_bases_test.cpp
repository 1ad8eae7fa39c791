#include "small/strong_bases.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "reference/odd_divisors.hpp"
#include "small/small_search.hpp"
#include "support/gmp_primes.hpp"
#include "support/machine_forms.hpp"

namespace primi {
namespace {

using testing::isPrimeByGmp;
using testing::isStrongByGmp;
using testing::kTwoTo53;
using testing::nextPrimeByGmp;

constexpr std::array<std::uint64_t, 9> kFirstPrimes = {2, 3, 5, 7, 11, 13, 17, 19, 23};

// The largest prime at most n.
std::uint64_t primeAtMost(std::uint64_t n) {
  while (!isPrimeByGmp(n)) --n;
  return n;
}

// The verdicts of the tests to the first bases and of the cheaper tests for
// the size of n, which are those to base 2 and the strong Lucas test from
// kLucasFrom on.
void expectVerdict(std::uint64_t n, bool prime) {
  ASSERT_EQ(isPrimeByStrongBases(n), prime) << n;
  ASSERT_EQ(isPrimeByStrongTests(n), prime) << n;
}

// `count` odd numbers from `from` (odd) on: the verdict is the one of trial
// division by every odd number up to the square root.
void expectTrialDivisionVerdicts(std::uint64_t from, int count) {
  for (std::uint64_t n = from; n < from + 2 * static_cast<std::uint64_t>(count); n += 2) {
    expectVerdict(n, !reference::hasOddDivisor(static_cast<double>(n)));
  }
}

TEST(StrongBasesTest, VerdictsOfTrialDivisionOverRanges) {
  expectTrialDivisionVerdicts(25, 20000);
  expectTrialDivisionVerdicts(kLucasFrom - 2000, 2000);
  expectTrialDivisionVerdicts(999001, 1000);
  expectTrialDivisionVerdicts(999999999001, 1000);
  expectTrialDivisionVerdicts(999999999999801, 200);
  expectTrialDivisionVerdicts(kTwoTo53 - 201, 100);
}

TEST(StrongBasesTest, VerdictsOfGmpOverWiderRanges) {
  for (const std::uint64_t from :
       {std::uint64_t{1000001}, kLucasFrom - 20000, std::uint64_t{3215031001},
        std::uint64_t{999999990001}, std::uint64_t{341550071700001}, std::uint64_t{999999999990001},
        kTwoTo53 - 40001}) {
    for (std::uint64_t n = from; n < from + 40000; n += 2) expectVerdict(n, isPrimeByGmp(n));
  }
}

// Composites by construction below each magnitude: prime squares and cubes,
// products of two primes close below the square root and of two on either
// side of it, and Carmichael numbers (6k + 1)(12k + 1)(18k + 1) with all three
// factors prime.
TEST(StrongBasesTest, RejectsSquaresCubesCloseProductsAndCarmichaelNumbers) {
  for (const std::uint64_t top : {std::uint64_t{1000000}, std::uint64_t{1000000000000},
                                  std::uint64_t{1000000000000000}, kTwoTo53 - 1}) {
    SCOPED_TRACE(top);
    const auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(top)));
    const std::uint64_t r3 = primeAtMost(root - 1);
    const std::uint64_t r2 = primeAtMost(r3 - 1);
    const std::uint64_t r1 = primeAtMost(r2 - 1);
    const std::uint64_t above = nextPrimeByGmp(root + 1);
    const std::uint64_t aside = primeAtMost(top / above);
    const std::uint64_t c =
        primeAtMost(static_cast<std::uint64_t>(std::cbrt(static_cast<double>(top))) - 1);
    std::vector<std::uint64_t> composites = {r3 * r3, r1 * r2,       r2 * r3,
                                             r1 * r3, aside * above, c * c * c};
    int carmichael = 0;
    for (auto k = static_cast<std::uint64_t>(std::cbrt(static_cast<double>(top) / 1296));
         carmichael < 3 && k > 0; --k) {
      if (isPrimeByGmp(6 * k + 1) && isPrimeByGmp(12 * k + 1) && isPrimeByGmp(18 * k + 1)) {
        composites.push_back((6 * k + 1) * (12 * k + 1) * (18 * k + 1));
        ++carmichael;
      }
    }
    ASSERT_GE(carmichael, 2);
    for (const std::uint64_t n : composites) {
      ASSERT_LE(n, top);
      expectVerdict(n, false);
    }
    for (const std::uint64_t prime : {r1, r3, above, aside}) expectVerdict(prime, true);
  }
}

// Published strong pseudoprimes with the number of first prime bases each one
// passes (among them the smallest for 1 to 8 bases), composite Mersenne
// numbers 2^p - 1 and the Fermat number 2^32 + 1, which pass the test to base
// 2, and Carmichael numbers: GMP confirms that each is composite and passes
// those tests, and the verdict, which takes more bases, is composite.
TEST(StrongBasesTest, CatchesTheStrongPseudoprimesToTheFirstBases) {
  struct Pseudoprime {
    std::uint64_t n;
    int bases;
  };
  const Pseudoprime pseudoprimes[] = {
      {2047, 1},
      {3277, 1},
      {4033, 1},
      {4681, 1},
      {8321, 1},
      {1373653, 2},
      {1530787, 2},
      {1987021, 2},
      {25326001, 3},
      {161304001, 3},
      {960946321, 3},
      {3215031751, 4},
      {118670087467, 4},
      {307768373641, 4},
      {2152302898747, 5},
      {3474749660383, 6},
      {341550071728321, 8},
      {(std::uint64_t{1} << 29) - 1, 1},
      {(std::uint64_t{1} << 47) - 1, 1},
      {kTwoTo53 - 1, 1},
      {(std::uint64_t{1} << 32) + 1, 1},
      {561, 0},
      {41041, 0},
      {825265, 0},
      {321197185, 0},
  };
  for (const Pseudoprime& c : pseudoprimes) {
    SCOPED_TRACE(c.n);
    ASSERT_FALSE(isPrimeByGmp(c.n));
    for (int i = 0; i < c.bases; ++i) {
      const std::uint64_t base = kFirstPrimes[static_cast<std::size_t>(i)];
      EXPECT_TRUE(isStrongByGmp(c.n, base)) << "base " << base;
    }
    EXPECT_GT(strongBaseCount(c.n), c.bases);
    if (c.n > kLargestStrongBase) expectVerdict(c.n, false);
  }
}

}  // namespace
}  // namespace primi
