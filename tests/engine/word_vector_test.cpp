// The proof of primality of words side by side against the scalar forms and
// GMP, on the lanes of this processor's vector unit where it has IFMA and on
// the portable lanes everywhere (the same kernels, lane for lane).
#include "engine/word_vector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/word_montgomery.hpp"
#include "engine/word_primality.hpp"
#include "platform/cpu_features.hpp"
#include "support/gmp_primes.hpp"
#include "support/machine_forms.hpp"

namespace primi {
namespace {

using testing::isPrimeByGmp;
using testing::isStrongByGmp;
using testing::Lanes;
using testing::machineLanes;
using testing::nextPrimeByGmp;

enum class WordTest { kStrongToTwo, kLucas };

constexpr std::uint64_t kLastWord = ~std::uint64_t{0} - 2;  // the last odd word the tests take

// Composites that pass the test to base 2 (GMP confirms it): composite
// Mersenne numbers, the Fermat number 2^32 + 1, the smallest strong
// pseudoprime to the bases 2 to 19, and products p (2p - 1) on both sides of
// 2^50 and 2^52 and below 2^53.
constexpr std::uint64_t kBaseTwoPseudoprimes[] = {
    (std::uint64_t{1} << 32) + 1,
    (std::uint64_t{1} << 47) - 1,
    341550071728321,
    1125729304481953,
    1125918351375481,
    4503602652579253,
    9006389872915753,
    (std::uint64_t{1} << 53) - 1,
};

// The strong Lucas pseudoprimes below 10^5 (OEIS A217255).
constexpr std::uint64_t kLucasPseudoprimes[] = {5459,  5777,  10877, 16109, 18971, 22499,
                                                24569, 25199, 40309, 58519, 75077, 97439};

class WordVectorTest : public ::testing::TestWithParam<Lanes> {
 protected:
  // The verdicts of `test` for the odd numbers n[0..] (with a D for the
  // Lucas test), in calls of 1 to 16 lanes.
  std::vector<bool> verdicts(WordTest test, const std::vector<std::uint64_t>& n) const {
    std::vector<BinaryCandidate> c;
    std::vector<std::int64_t> d;
    for (const std::uint64_t x : n) {
      BinaryCandidate b;
      b.words = 1;
      b.p[0] = x;
      completeBinaryCandidate(b, true);
      c.push_back(b);
      d.push_back(test == WordTest::kLucas ? selfridgeD(x) : 0);
      if (test == WordTest::kLucas) {
        EXPECT_NE(d.back(), 0) << x;
      }
    }
    const vector_kernels::WordKernels& portable = vector_kernels::portableWordKernels();
    std::vector<bool> pass;
    // Calls of every size, so that the unused lanes and the split between
    // one vector and two are crossed.
    const int sizes[] = {16, 1, 7, 9, 16, 8, 15, 2, 16};
    std::size_t from = 0;
    for (int call = 0; from < n.size(); ++call) {
      const int size = std::min(sizes[call % 9], static_cast<int>(n.size() - from));
      const VectorCandidate* lane[kWordLanes];
      for (int k = 0; k < size; ++k) lane[k] = &c[from + static_cast<std::size_t>(k)].vector;
      const std::int64_t* laneD = d.data() + from;
      std::uint32_t got = 0;
      if (GetParam() == Lanes::kIfma) {
        got = test == WordTest::kLucas ? vectorLucasEach(lane, laneD, size)
                                       : vectorStrongToTwoEach(lane, size);
      } else {
        got = vector_kernels::eachWordCandidate(
            test == WordTest::kLucas ? portable.lucas : portable.strongToTwo, lane, laneD, size);
      }
      EXPECT_EQ(got >> size, 0u);
      for (int k = 0; k < size; ++k) pass.push_back((got >> k & 1) != 0);
      from += static_cast<std::size_t>(size);
    }
    return pass;
  }

  // The odd numbers from `from` on, up to `count` of them, none above
  // kLastWord, and for the Lucas test only those with a D.
  static std::vector<std::uint64_t> oddNumbers(WordTest test, std::uint64_t from, int count) {
    std::vector<std::uint64_t> n;
    for (std::uint64_t x = from | 1; static_cast<int>(n.size()) < count && x <= kLastWord; x += 2) {
      if (test == WordTest::kStrongToTwo || selfridgeD(x) != 0) n.push_back(x);
    }
    return n;
  }

  // Every lane's verdict is the scalar test's, and every prime passes; the
  // test to base 2 is GMP's as well.
  void expectScalarVerdicts(WordTest test, const std::vector<std::uint64_t>& n) const {
    const std::vector<bool> pass = verdicts(test, n);
    ASSERT_EQ(pass.size(), n.size());
    for (std::size_t i = 0; i < n.size(); ++i) {
      const WordModulus m(n[i]);
      if (test == WordTest::kLucas) {
        ASSERT_EQ(pass[i], isStrongLucasProbablePrime(m)) << n[i];
      } else {
        ASSERT_EQ(pass[i], isStrongToTwo(m)) << n[i];
        ASSERT_EQ(pass[i], isStrongByGmp(n[i], 2)) << n[i];
      }
      if (isPrimeByGmp(n[i])) {
        ASSERT_TRUE(pass[i]) << n[i];
      }
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Lanes, WordVectorTest, ::testing::ValuesIn(machineLanes()),
                         [](const ::testing::TestParamInfo<Lanes>& lanes) {
                           return std::string(lanes.param == Lanes::kIfma ? "Ifma" : "Portable");
                         });

// The smallest numbers the tests take, and ranges at the edges of the limbs
// (one limb below 2^50, two from it), of 2^52 and 2^53, and up to the largest
// words.
TEST_P(WordVectorTest, EqualsTheScalarTestsAcrossTheLimbEdges) {
  const std::uint64_t starts[] = {
      1025,
      (std::uint64_t{1} << 50) - 600,
      (std::uint64_t{1} << 52) - 300,
      (std::uint64_t{1} << 53) - 300,
      (std::uint64_t{1} << 62) + 1,
      kLastWord - 1200,
  };
  for (const WordTest test : {WordTest::kStrongToTwo, WordTest::kLucas}) {
    for (const std::uint64_t from : starts) {
      SCOPED_TRACE(from);
      expectScalarVerdicts(test, oddNumbers(test, from, 400));
    }
  }
}

// Pseudoprimes of each test among primes and among those of the other, one
// and two limbs in the same calls: each test passes exactly its own
// pseudoprimes and the primes.
TEST_P(WordVectorTest, PassesItsPseudoprimesAndPrimesOnlyAmongMixedLanes) {
  for (const std::uint64_t x : kBaseTwoPseudoprimes) {
    ASSERT_FALSE(isPrimeByGmp(x)) << x;
    ASSERT_TRUE(isStrongByGmp(x, 2)) << x;
  }
  for (const std::uint64_t x : kLucasPseudoprimes) ASSERT_FALSE(isPrimeByGmp(x)) << x;
  std::vector<std::uint64_t> n;
  std::vector<bool> lucas;
  std::vector<bool> baseTwo;
  std::uint64_t prime = (std::uint64_t{1} << 50) - 200;
  for (std::size_t i = 0; i < std::size(kLucasPseudoprimes); ++i) {
    n.push_back(kLucasPseudoprimes[i]);
    lucas.push_back(true);
    baseTwo.push_back(isStrongByGmp(kLucasPseudoprimes[i], 2));
    if (i < std::size(kBaseTwoPseudoprimes)) {
      n.push_back(kBaseTwoPseudoprimes[i]);
      lucas.push_back(false);
      baseTwo.push_back(true);
    }
    prime = nextPrimeByGmp(prime);
    n.push_back(prime);
    lucas.push_back(true);
    baseTwo.push_back(true);
  }
  EXPECT_EQ(verdicts(WordTest::kLucas, n), lucas);
  EXPECT_EQ(verdicts(WordTest::kStrongToTwo, n), baseTwo);
}

}  // namespace
}  // namespace primi
