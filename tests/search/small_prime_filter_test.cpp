#include "search/small_prime_filter.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "search/driver.hpp"
#include "search/search_oracle.hpp"
#include "support/fakes.hpp"
#include "support/gmp_limbs.hpp"
#include "support/kernel_paths.hpp"

namespace primi {
namespace {

using testing::LimbRandom;
using testing::Mpz;

TEST(SmallPrimeFilterTest, UsesTheOddPrimesOfTheTable) {
  const auto filter = std::make_unique<SmallPrimeFilter>();
  const OddPrimeTable& table = oddPrimeTable();
  ASSERT_EQ(filter->primeCount(), table.count);
  for (int i = 0; i < table.count; ++i) {
    ASSERT_EQ(filter->prime(i), table.prime[static_cast<std::size_t>(i)]) << "slot " << i;
  }
  for (int digits = 13; digits <= 251; ++digits) {
    EXPECT_GE(SmallPrimeFilter::primesFor(digits), 1);
    EXPECT_LE(SmallPrimeFilter::primesFor(digits), table.count);
  }
}

// The residues after the start and after every step are those GMP gives, and a
// small factor is reported exactly when a prime in use divides the number, on
// every path and with every count of primes the search uses.
TEST(SmallPrimeFilterTest, ResiduesFollowTheStepsOfTheCandidate) {
  for (const KernelPath path : testing::availableKernelPaths()) {
    const auto filter = std::make_unique<SmallPrimeFilter>(path);
    for (const int digits : {13, 14, 25, 40, 99, 180, 251}) {
      const std::uint64_t seed = 900u + static_cast<std::uint64_t>(digits);
      LimbRandom random(seed);
      const int width = chooseLimbWidth(digits);
      const double base = limbBaseFor(width);
      Mpz n = random.number(digits, digits % 2 == 0);
      auto x = std::make_unique<LimbNumber>();
      const int used = SmallPrimeFilter::primesFor(digits);
      filter->start(*x, testing::mpzToLimbs(n, base, *x), base, used);
      for (int step = 0; step < 40; ++step) {
        bool divisible = false;
        for (int i = 0; i < used; ++i) {
          const unsigned long r = mpz_fdiv_ui(n.get(), filter->prime(i));
          ASSERT_EQ(filter->residue(i), r) << "seed " << seed << " step " << step << " slot " << i;
          divisible = divisible || r == 0;
        }
        ASSERT_EQ(filter->hasSmallFactor(), divisible) << "seed " << seed << " step " << step;
        // Steps of 4 from a residue 2 modulo 3 need both subtractions.
        const std::uint32_t delta =
            step % 3 == 0 ? 4 : 2 + 2 * static_cast<std::uint32_t>(random.below(2));
        mpz_add_ui(n.get(), n.get(), delta);
        filter->advance(delta);
      }
    }
  }
}

struct Outcome {
  std::string screen;
  std::string lastText;
  std::uint32_t generator = 0;
  int clockReads = 0;
};

Outcome searchFrom(LargeNumberSearch& search, const std::string& start, int wanted) {
  testing::ScriptedConsole c({}, {43200.5, 43200.75, 43201.0, 43201.5, 43230.25});
  ListState list;
  list.startText = start;
  list.primesWanted = wanted;
  search.run(c.console, list);
  search.clearWorkingArrays();
  return Outcome{c.screen.text, list.startText, search.generatorState(), c.clock.reads};
}

// Whole lists with and without the filter, one pair of searches for all of
// them as in a run: the same result lines, the same clock readings (one per
// set-up pass) and the generator left in the same state, so every witness of
// every candidate was drawn as before.
TEST(SmallPrimeFilterTest, SearchesWithAndWithoutTheFilterListTheSamePrimes) {
  LargeNumberSearch filtered;
  LargeNumberSearch plain(SearchOptions{false});
  LimbRandom random(2718);
  std::vector<std::pair<std::string, int>> lists = {{"1000000000001", 6},
                                                    {"1000003804901", 3},
                                                    {"99999999999999", 2},
                                                    {"1000000000000000000000000000005", 2},
                                                    {testing::tenPowerPlus(99, 1).text(), 2},
                                                    {testing::twoPowerPlus(100, 1).text(), 1}};
  for (const int digits : {13, 17, 29, 46, 64, 120, 181, 250}) {
    std::string text = random.digitText(digits, digits % 3 == 0);
    if ((text.back() - '0') % 2 == 0) ++text.back();
    lists.emplace_back(text, digits > 150 ? 1 : 3);
  }
  for (const auto& [start, wanted] : lists) {
    const Outcome a = searchFrom(filtered, start, wanted);
    const Outcome b = searchFrom(plain, start, wanted);
    EXPECT_EQ(a.screen, b.screen) << "start " << start;
    EXPECT_EQ(a.lastText, b.lastText) << "start " << start;
    EXPECT_EQ(a.clockReads, b.clockReads) << "start " << start;
    EXPECT_EQ(a.generator, b.generator) << "start " << start;
  }
}

}  // namespace
}  // namespace primi
