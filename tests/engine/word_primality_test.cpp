#include "engine/word_primality.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/word_montgomery.hpp"
#include "support/gmp_primes.hpp"

namespace primi {
namespace {

using testing::isPrimeByGmp;
using testing::isStrongByGmp;
using testing::nextPrimeByGmp;

constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;
constexpr std::uint64_t kLargestWord = ~std::uint64_t{0};

// Moduli at the edges: the smallest, around 2^32 and 2^63 and the largest odd
// words, a prime among them (2^64 - 59) and composites.
const std::vector<std::uint64_t> kModuli = {3,
                                            5,
                                            1025,
                                            (std::uint64_t{1} << 32) - 5,
                                            (std::uint64_t{1} << 32) + 1,
                                            kTwoTo63 - 25,
                                            kTwoTo63 + 1,
                                            kLargestWord - 58,
                                            kLargestWord - 2,
                                            kLargestWord};

TEST(WordModulusTest, ArithmeticEqualsTheWideProductModuloN) {
  std::mt19937_64 random(20261226);
  for (const std::uint64_t n : kModuli) {
    SCOPED_TRACE(n);
    const WordModulus m(n);
    std::vector<std::uint64_t> values = {0, 1, 2, n / 2, n / 2 + 1, n - 2, n - 1};
    for (int i = 0; i < 20; ++i) values.push_back(random() % n);
    for (const std::uint64_t a : values) {
      for (const std::uint64_t b : values) {
        const auto wide = [n](WideWord x) { return static_cast<std::uint64_t>(x % n); };
        const std::uint64_t product =
            m.fromMontgomery(m.multiply(m.toMontgomery(a), m.toMontgomery(b)));
        ASSERT_EQ(product, wide(static_cast<WideWord>(a) * b)) << a << " * " << b;
        ASSERT_EQ(m.add(a, b), wide(static_cast<WideWord>(a) + b)) << a << " + " << b;
        ASSERT_EQ(m.subtract(a, b), wide(static_cast<WideWord>(a) + n - b)) << a << " - " << b;
      }
      ASSERT_EQ(m.twice(a), static_cast<std::uint64_t>(2 * static_cast<WideWord>(a) % n));
      // half(a) doubled is a again.
      ASSERT_EQ(m.twice(m.half(a)), a);
    }
    EXPECT_EQ(m.fromMontgomery(m.one()), 1 % n);
    EXPECT_EQ(m.fromMontgomery(m.minusOne()), n - 1);
  }
}

// Every odd number up to 2 * 10^5 against GMP: primality and the strong test
// to base 2.
TEST(WordPrimalityTest, EveryOddNumberUpTo200000) {
  EXPECT_FALSE(isPrimeWord(0));
  EXPECT_FALSE(isPrimeWord(1));
  EXPECT_TRUE(isPrimeWord(2));
  EXPECT_FALSE(isPrimeWord(4));
  for (std::uint64_t n = 3; n <= 200000; n += 2) {
    ASSERT_EQ(isPrimeWord(n), isPrimeByGmp(n)) << n;
    ASSERT_EQ(isStrongToTwo(WordModulus(n)), isStrongByGmp(n, 2)) << n;
  }
}

// The strong Lucas pseudoprimes with Selfridge's parameters below 10^5, as
// published (OEIS A217255): the composites that pass the test are exactly
// these. A fault in the ladder, the halvings or the choice of D shows here as
// a missing or an extra number.
TEST(WordPrimalityTest, StrongLucasPseudoprimesBelow100000AreThePublishedOnes) {
  const std::vector<std::uint64_t> published = {5459,  5777,  10877, 16109, 18971, 22499,
                                                24569, 25199, 40309, 58519, 75077, 97439};
  std::vector<std::uint64_t> found;
  for (std::uint64_t n = 1025; n < 100000; n += 2) {
    const bool lucas = isStrongLucasProbablePrime(WordModulus(n));
    if (isPrimeByGmp(n)) {
      ASSERT_TRUE(lucas) << n;
    } else if (lucas) {
      found.push_back(n);
    }
  }
  EXPECT_EQ(found, published);
}

// Ranges at every magnitude up to the largest words, against GMP.
TEST(WordPrimalityTest, RangesUpToTheLargestWordsEqualGmp) {
  for (const std::uint64_t from :
       {std::uint64_t{999999000001}, (std::uint64_t{1} << 53) - 20001,
        std::uint64_t{999999999999980001}, kTwoTo63 - 20001, kTwoTo63 + 1, kLargestWord - 20000}) {
    for (std::uint64_t n = from; n < from + 20000; n += 2) {
      ASSERT_EQ(isPrimeWord(n), isPrimeByGmp(n)) << n;
    }
  }
  EXPECT_TRUE(isPrimeWord(kLargestWord - 58));  // the largest prime word
  EXPECT_FALSE(isPrimeWord(kLargestWord));
}

// Composites that pass the strong test to base 2: the published strong
// pseudoprimes to the first prime bases (among them the smallest one to the
// bases 2 to 23), composite Mersenne and Fermat numbers, and Carmichael
// numbers (6k + 1)(12k + 1)(18k + 1) near 2^53 and 2^63 that GMP finds strong
// to base 2. Squares of primes, which the Lucas test must refuse by their lack
// of a D, and products of close primes near 2^64.
TEST(WordPrimalityTest, RefusesBaseTwoPseudoprimesSquaresAndCloseProducts) {
  std::vector<std::uint64_t> baseTwo = {2047,
                                        3277,
                                        4033,
                                        4681,
                                        1373653,
                                        25326001,
                                        3215031751,
                                        2152302898747,
                                        3474749660383,
                                        341550071728321,
                                        3825123056546413051,
                                        (std::uint64_t{1} << 29) - 1,
                                        (std::uint64_t{1} << 47) - 1,
                                        (std::uint64_t{1} << 53) - 1,
                                        (std::uint64_t{1} << 32) + 1};
  for (const std::uint64_t top : {std::uint64_t{1} << 53, kTwoTo63}) {
    int kept = 0;
    for (std::uint64_t k = static_cast<std::uint64_t>(std::cbrt(static_cast<double>(top) / 1296));
         kept < 2 && k > 0; --k) {
      if (!isPrimeByGmp(6 * k + 1) || !isPrimeByGmp(12 * k + 1) || !isPrimeByGmp(18 * k + 1)) {
        continue;
      }
      const std::uint64_t n = (6 * k + 1) * (12 * k + 1) * (18 * k + 1);
      if (isStrongByGmp(n, 2)) {
        baseTwo.push_back(n);
        ++kept;
      }
    }
  }
  for (const std::uint64_t n : baseTwo) {
    SCOPED_TRACE(n);
    ASSERT_FALSE(isPrimeByGmp(n));
    ASSERT_TRUE(isStrongByGmp(n, 2));
    EXPECT_TRUE(isStrongToTwo(WordModulus(n)));
    EXPECT_FALSE(isPrimeWord(n));
  }
  const std::uint64_t p = nextPrimeByGmp(std::uint64_t{4294967291} - 100);  // near 2^32
  const std::uint64_t q = nextPrimeByGmp(p);
  for (const std::uint64_t n : {p * p, q * q, p * q, std::uint64_t{1369}, std::uint64_t{1681}}) {
    SCOPED_TRACE(n);
    ASSERT_FALSE(isPrimeByGmp(n));
    EXPECT_FALSE(isPrimeWord(n));
  }
  EXPECT_FALSE(isStrongLucasProbablePrime(WordModulus(p * p)));
}

}  // namespace
}  // namespace primi
