#include "small/odd_divisors.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace primi {
namespace {

std::vector<KernelPath> availablePaths() {
  std::vector<KernelPath> paths{KernelPath::kPortable};
  if (kernelPathAvailable(KernelPath::kAvx512)) paths.push_back(KernelPath::kAvx512);
  return paths;
}

bool isPrimeByGmp(std::uint64_t n) {
  mpz_t z;
  mpz_init_set_ui(z, static_cast<unsigned long>(n));
  const bool prime = mpz_probab_prime_p(z, 40) > 0;
  mpz_clear(z);
  return prime;
}

TEST(OddDivisorsTest, TableHoldsTheOddPrimesBelowTheBound) {
  const OddPrimeTable& table = oddPrimeTable();
  ASSERT_EQ(table.count, 82024);
  std::uint64_t expected = 2;
  mpz_t n;
  mpz_init(n);
  for (int i = 0; i < table.count; ++i) {
    mpz_set_ui(n, static_cast<unsigned long>(expected));
    mpz_nextprime(n, n);
    expected = mpz_get_ui(n);
    ASSERT_EQ(table.prime[static_cast<std::size_t>(i)], static_cast<double>(expected)) << i;
    ASSERT_EQ(table.inverse[static_cast<std::size_t>(i)], 1.0 / static_cast<double>(expected));
  }
  mpz_clear(n);
  EXPECT_LT(table.prime[static_cast<std::size_t>(table.count - 1)], kPrimeTableBound);
}

// Odd x from 3 on: the verdict on every path is the straightforward one, and
// for x from 9 on (where a divisor up to the square root can exist at all) it
// says composite exactly when GMP does.
void expectSameVerdicts(std::uint64_t from, std::uint64_t to) {
  const OddPrimeTable& table = oddPrimeTable();
  for (std::uint64_t n = from | 1; n <= to; n += 2) {
    const double x = static_cast<double>(n);
    const bool expected = hasOddDivisor(x);
    if (n >= 9) {
      ASSERT_EQ(expected, !isPrimeByGmp(n)) << n;
    }
    for (const KernelPath path : availablePaths()) {
      ASSERT_EQ(hasOddDivisorFast(x, table, path), expected)
          << n << (path == KernelPath::kAvx512 ? " avx512" : " portable");
    }
  }
}

TEST(OddDivisorsTest, SameVerdictsFromThreeOn) {
  expectSameVerdicts(3, 30000);
}

TEST(OddDivisorsTest, SameVerdictsForThirteenDigitCandidates) {
  expectSameVerdicts(999999998001, 1000000001001);
  expectSameVerdicts(9999999990001, 9999999991001);
}

// Squares and products at the end of the table, where the scan hands over to
// the odd numbers beyond it, and numbers from 2^45 up, where the quotient
// itself is tested.
TEST(OddDivisorsTest, SameVerdictsAtTheEndOfTheTableAndAbove2To45) {
  const OddPrimeTable& table = oddPrimeTable();
  const auto last =
      static_cast<std::uint64_t>(table.prime[static_cast<std::size_t>(table.count - 1)]);
  const std::uint64_t nextPrime = 1048583;  // the first prime above 2^20
  std::vector<std::uint64_t> values = {last * last,
                                       last * nextPrime,
                                       nextPrime * nextPrime,
                                       nextPrime * 1048589,
                                       (std::uint64_t{1} << 45) + 1,
                                       (std::uint64_t{1} << 45) - 1,
                                       3 * ((std::uint64_t{1} << 51) + 1),
                                       1048573ull * 8589934583ull,
                                       nextPrime * 8589877001ull,
                                       9007199254740991ull};
  for (std::uint64_t k = 1; k < 40; k += 2) values.push_back(last * last + 2 * k);
  for (const std::uint64_t n : values) {
    const double x = static_cast<double>(n);
    const bool expected = hasOddDivisor(x);
    EXPECT_TRUE(expected || isPrimeByGmp(n)) << n;
    for (const KernelPath path : availablePaths()) {
      EXPECT_EQ(hasOddDivisorFast(x, table, path), expected) << n;
    }
  }
}

}  // namespace
}  // namespace primi
