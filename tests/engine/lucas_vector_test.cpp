// The strong Lucas test side by side against the scalar one and GMP, on the
// lanes of this processor's vector unit where it has IFMA and on the
// portable lanes everywhere (the same kernels, lane for lane).
#include "engine/lucas_vector.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/word_montgomery.hpp"
#include "engine/word_primality.hpp"
#include "platform/cpu_features.hpp"
#include "support/gmp_primes.hpp"

namespace primi {
namespace {

using testing::isPrimeByGmp;

enum class Lanes { kPortable, kIfma };

std::vector<Lanes> machineLanes() {
  std::vector<Lanes> lanes = {Lanes::kPortable};
  if (readCpuFeatures().avx512ifma) lanes.push_back(Lanes::kIfma);
  return lanes;
}

class LucasVectorTest : public ::testing::TestWithParam<Lanes> {
 protected:
  // The verdicts for the odd numbers n[0..] that have a D (the others are
  // left out), in calls of 1 to 16 lanes: bit i of the result word i / 64.
  std::vector<bool> verdicts(const std::vector<std::uint64_t>& n) const {
    std::vector<BinaryCandidate> c;
    std::vector<std::int64_t> d;
    for (const std::uint64_t x : n) {
      BinaryCandidate b;
      b.words = 1;
      b.p[0] = x;
      completeBinaryCandidate(b, true);
      c.push_back(b);
      d.push_back(selfridgeD(x));
      EXPECT_NE(d.back(), 0) << x;
    }
    std::vector<bool> pass;
    // Calls of every size, so that the unused lanes and the split between
    // one vector and two are crossed.
    const int sizes[] = {16, 1, 7, 9, 16, 8, 15, 2, 16};
    std::size_t from = 0;
    for (int call = 0; from < n.size(); ++call) {
      const int size = std::min(sizes[call % 9], static_cast<int>(n.size() - from));
      const VectorCandidate* lane[kLucasLanes];
      for (int k = 0; k < size; ++k) lane[k] = &c[from + static_cast<std::size_t>(k)].vector;
      const std::int64_t* laneD = d.data() + from;
      const std::uint32_t got =
          GetParam() == Lanes::kIfma
              ? vectorLucasEach(lane, laneD, size)
              : vector_kernels::lucasEachCandidate(vector_kernels::portableLucasKernels(), lane,
                                                   laneD, size);
      EXPECT_EQ(got >> size, 0u);
      for (int k = 0; k < size; ++k) pass.push_back((got >> k & 1) != 0);
      from += static_cast<std::size_t>(size);
    }
    return pass;
  }

  // The odd numbers from `from` on that have a D, up to `count` of them and
  // none above 2^64 - 3, the last word the test takes.
  static std::vector<std::uint64_t> withD(std::uint64_t from, int count) {
    std::vector<std::uint64_t> n;
    for (std::uint64_t x = from | 1;
         static_cast<int>(n.size()) < count && x <= ~std::uint64_t{0} - 2; x += 2) {
      if (selfridgeD(x) != 0) n.push_back(x);
    }
    return n;
  }

  // Every lane's verdict is the scalar test's, and every prime passes.
  void expectScalarVerdicts(const std::vector<std::uint64_t>& n) const {
    const std::vector<bool> pass = verdicts(n);
    ASSERT_EQ(pass.size(), n.size());
    for (std::size_t i = 0; i < n.size(); ++i) {
      ASSERT_EQ(pass[i], isStrongLucasProbablePrime(WordModulus(n[i]))) << n[i];
      if (isPrimeByGmp(n[i])) {
        ASSERT_TRUE(pass[i]) << n[i];
      }
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Lanes, LucasVectorTest, ::testing::ValuesIn(machineLanes()),
                         [](const ::testing::TestParamInfo<Lanes>& lanes) {
                           return std::string(lanes.param == Lanes::kIfma ? "Ifma" : "Portable");
                         });

// The smallest numbers the test takes, and ranges at the edges of the limbs
// (one limb below 2^50, two from it), of 2^52 and 2^53, and up to the largest
// words.
TEST_P(LucasVectorTest, EqualsTheScalarTestAcrossTheLimbEdges) {
  const std::uint64_t starts[] = {
      1025,
      (std::uint64_t{1} << 50) - 600,
      (std::uint64_t{1} << 52) - 300,
      (std::uint64_t{1} << 53) - 300,
      (std::uint64_t{1} << 62) + 1,
      ~std::uint64_t{0} - 1200,
  };
  for (const std::uint64_t from : starts) {
    SCOPED_TRACE(from);
    const std::vector<std::uint64_t> n = withD(from, 400);
    expectScalarVerdicts(n);
  }
}

// The strong Lucas pseudoprimes below 10^5 (OEIS A217255), which pass, among
// primes, which pass, and composites that pass the test to base 2 and fail
// this one, one and two limbs in the same calls.
TEST_P(LucasVectorTest, PassesThePseudoprimesAndPrimesOnlyAmongMixedLanes) {
  const std::uint64_t lucasPseudoprimes[] = {5459,  5777,  10877, 16109, 18971, 22499,
                                             24569, 25199, 40309, 58519, 75077, 97439};
  const std::uint64_t baseTwoPseudoprimes[] = {
      (std::uint64_t{1} << 32) + 1,
      (std::uint64_t{1} << 47) - 1,
      341550071728321,
      1125729304481953,
      1125918351375481,
      4503602652579253,
      9006389872915753,
      (std::uint64_t{1} << 53) - 1,
  };
  std::vector<std::uint64_t> n;
  std::vector<bool> expected;
  std::uint64_t prime = (std::uint64_t{1} << 50) - 200;
  for (std::size_t i = 0; i < 12; ++i) {
    n.push_back(lucasPseudoprimes[i]);
    expected.push_back(true);
    if (i < 8) {
      n.push_back(baseTwoPseudoprimes[i]);
      expected.push_back(false);
    }
    prime = testing::nextPrimeByGmp(prime);
    n.push_back(prime);
    expected.push_back(true);
  }
  for (const std::uint64_t x : baseTwoPseudoprimes) ASSERT_FALSE(isPrimeByGmp(x)) << x;
  for (const std::uint64_t x : lucasPseudoprimes) ASSERT_FALSE(isPrimeByGmp(x)) << x;
  EXPECT_EQ(verdicts(n), expected);
}

}  // namespace
}  // namespace primi
