#include "primes/odd_primes.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/gmp_primes.hpp"

namespace primi {
namespace {

TEST(OddPrimesTest, TheTableHoldsEveryOddPrimeBelowItsBound) {
  std::uint64_t expected = 2;
  for (int i = 0; i < kOddPrimeTableCount; ++i) {
    expected = testing::nextPrimeByGmp(expected);
    ASSERT_EQ(kOddPrimes[static_cast<std::size_t>(i)], expected) << i;
  }
  EXPECT_GT(testing::nextPrimeByGmp(expected), kOddPrimeTableBound);
}

}  // namespace
}  // namespace primi
