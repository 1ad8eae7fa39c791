#include "small/odd_divisors.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace primi {
namespace {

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
  }
  mpz_clear(n);
  EXPECT_LT(table.prime[static_cast<std::size_t>(table.count - 1)], kPrimeTableBound);
}

}  // namespace
}  // namespace primi
