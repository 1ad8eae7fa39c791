#include "small/strong_batch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cpu_features.hpp"
#include "support/gmp_primes.hpp"
#include "support/machine_forms.hpp"

namespace primi {
namespace {

using testing::isPrimeByGmp;
using testing::isStrongByGmp;
using testing::kTwoTo53;
using testing::machineForms;
using testing::nextPrimeByGmp;

constexpr std::uint64_t kTwoTo50 = std::uint64_t{1} << 50;
constexpr std::uint64_t kTwoTo52 = std::uint64_t{1} << 52;

// The primes the batch reports for the candidates c (odd, increasing), with
// every candidate decided by drain() after each `drainEvery` of them (0: at
// the end only), as the search drains at each segment's end.
std::vector<std::uint64_t> batchPrimes(const CpuFeatures& cpu, const std::vector<std::uint64_t>& c,
                                       int drainEvery) {
  StrongBatch batch(cpu);
  std::vector<std::uint64_t> primes;
  const auto prime = [&](std::uint64_t p) {
    primes.push_back(p);
    return false;
  };
  for (std::size_t i = 0; i < c.size(); ++i) {
    EXPECT_FALSE(batch.add(c[i], prime));
    if (drainEvery > 0 && (i + 1) % static_cast<std::size_t>(drainEvery) == 0) {
      EXPECT_FALSE(batch.drain(prime));
    }
  }
  EXPECT_FALSE(batch.drain(prime));
  return primes;
}

std::vector<std::uint64_t> gmpPrimes(const std::vector<std::uint64_t>& c) {
  std::vector<std::uint64_t> primes;
  for (const std::uint64_t x : c) {
    if (isPrimeByGmp(x)) primes.push_back(x);
  }
  return primes;
}

std::vector<std::uint64_t> oddNumbers(std::uint64_t from, std::uint64_t to) {
  std::vector<std::uint64_t> c;
  for (std::uint64_t x = from | 1; x < to; x += 2) c.push_back(x);
  return c;
}

class StrongBatchTest : public ::testing::TestWithParam<CpuFeatures> {};

INSTANTIATE_TEST_SUITE_P(Forms, StrongBatchTest, ::testing::ValuesIn(machineForms()),
                         [](const ::testing::TestParamInfo<CpuFeatures>& form) {
                           return std::string(form.param.avx512ifma ? "Ifma" : "Scalar");
                         });

// Every odd number of ranges where the form changes: where the vectors take
// over from the tests of each candidate alone (kLucasFrom), where candidates
// of one and of two limbs share a batch (2^50), and up to 2^53 - 1; with
// batches cut short by drains at odd places.
TEST_P(StrongBatchTest, VerdictsOfGmpAcrossTheFormsEdges) {
  struct Range {
    std::uint64_t from;
    std::uint64_t to;
  };
  const Range ranges[] = {
      {kLucasFrom - 400, kLucasFrom + 3000},
      {1000000000000 - 2000, 1000000000000 + 2000},
      {999999999999999 - 1000, 999999999999999 + 3000},
      {kTwoTo50 - 3000, kTwoTo50 + 3000},
      {kTwoTo52 - 2000, kTwoTo52 + 2000},
      {8999999999999999 - 1000, 8999999999999999 + 3000},
      {kTwoTo53 - 4000, kTwoTo53},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.from);
    const std::vector<std::uint64_t> c = oddNumbers(r.from, r.to);
    const std::vector<std::uint64_t> expected = gmpPrimes(c);
    for (const int drainEvery : {0, 1, 15, 17, 40}) {
      ASSERT_EQ(batchPrimes(GetParam(), c, drainEvery), expected) << "drain every " << drainEvery;
    }
  }
}

// Composites that pass the test to base 2, each among primes in the lanes
// around it: composite Mersenne numbers, the Fermat number 2^32 + 1, the
// smallest strong pseudoprime to the bases 2 to 19, and products p (2p - 1)
// on both sides of 2^50 and 2^52 and below 2^53. GMP confirms that each is
// composite and passes base 2.
TEST_P(StrongBatchTest, RejectsStrongPseudoprimesToBaseTwoAmongPrimes) {
  const std::uint64_t pseudoprimes[] = {
      (std::uint64_t{1} << 32) + 1,
      (std::uint64_t{1} << 47) - 1,
      341550071728321,
      1125017673919453,
      1125046134821953,
      1125729304481953,
      1125918351375481,
      1125974157408253,
      1126081217750581,
      4501584791148061,
      4502905687697581,
      4502955794484421,
      4503602652579253,
      4504058214327253,
      9006051662613253,
      9006296461816501,
      9006389872915753,
      kTwoTo53 - 1,
  };
  std::vector<std::uint64_t> c;
  for (const std::uint64_t n : pseudoprimes) {
    SCOPED_TRACE(n);
    ASSERT_FALSE(isPrimeByGmp(n));
    ASSERT_TRUE(isStrongByGmp(n, 2));
    // Primes on each side of it, a different number of them each time, so
    // that it falls in different lanes.
    std::uint64_t p = n - 200;
    const int before = static_cast<int>(c.size() % 7) + 1;
    for (int i = 0; i < before; ++i) {
      p = nextPrimeByGmp(p);
      if (p < n) c.push_back(p);
    }
    c.push_back(n);
    const int after = static_cast<int>(c.size() % 5) + 1;
    p = n;
    for (int i = 0; i < after && n < kTwoTo53 - 1; ++i) {
      p = nextPrimeByGmp(p);
      c.push_back(p);
    }
  }
  for (std::size_t i = 1; i < c.size(); ++i) ASSERT_LT(c[i - 1], c[i]);
  const std::vector<std::uint64_t> expected = gmpPrimes(c);
  for (const int drainEvery : {0, 16, 33}) {
    EXPECT_EQ(batchPrimes(GetParam(), c, drainEvery), expected) << "drain every " << drainEvery;
  }
}

// A stop at the k-th prime: add or drain returns true at once, with exactly
// the first k primes reported; after clear() the next list starts afresh.
TEST_P(StrongBatchTest, StopsAtThePrimeThatEndsTheList) {
  StrongBatch batch(GetParam());
  const std::vector<std::uint64_t> c = oddNumbers(999999999999999, 999999999999999 + 2000);
  const std::vector<std::uint64_t> expected = gmpPrimes(c);
  for (const std::size_t wanted :
       {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{17}, expected.size()}) {
    SCOPED_TRACE(wanted);
    batch.clear();
    std::vector<std::uint64_t> primes;
    const auto prime = [&](std::uint64_t p) {
      primes.push_back(p);
      return primes.size() == wanted;
    };
    bool stopped = false;
    for (const std::uint64_t x : c) {
      if (batch.add(x, prime)) {
        stopped = true;
        break;
      }
    }
    if (!stopped) stopped = batch.drain(prime);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(primes, std::vector<std::uint64_t>(expected.begin(),
                                                 expected.begin() + static_cast<long>(wanted)));
  }
}

}  // namespace
}  // namespace primi
