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

namespace primi {
namespace {

using testing::LimbRandom;
using testing::Mpz;

TEST(SmallPrimeFilterTest, TableHoldsTheOddPrimesBelowTheBound) {
  const auto filter = std::make_unique<SmallPrimeFilter>();
  ASSERT_EQ(filter->primeCount(), 6541);
  std::uint32_t expected = 2;
  for (int i = 0; i < filter->primeCount(); ++i) {
    Mpz n = testing::fromWord(expected);
    mpz_nextprime(n.get(), n.get());
    expected = static_cast<std::uint32_t>(mpz_get_ui(n.get()));
    ASSERT_EQ(filter->prime(i), expected) << "slot " << i;
  }
  EXPECT_LT(filter->prime(filter->primeCount() - 1), kFilterPrimeBound);
  EXPECT_TRUE(SmallPrimeFilter::primesFor(13) <= filter->primeCount());
  EXPECT_TRUE(SmallPrimeFilter::primesFor(251) <= filter->primeCount());
}

// The residues after the start and after every step are those GMP gives, and a
// small factor is reported exactly when a prime in use divides the number.
TEST(SmallPrimeFilterTest, ResiduesFollowTheStepsOfTheCandidate) {
  const auto filter = std::make_unique<SmallPrimeFilter>();
  for (const int digits : {13, 14, 40, 99, 180, 251}) {
    const std::uint64_t seed = 900u + static_cast<std::uint64_t>(digits);
    LimbRandom random(seed);
    const int width = chooseLimbWidth(digits);
    const double base = limbBaseFor(width);
    Mpz n = random.number(digits, digits % 2 == 0);
    auto x = std::make_unique<LimbNumber>();
    const int used = SmallPrimeFilter::primesFor(digits);
    filter->start(*x, testing::mpzToLimbs(n, base, *x), base, used);
    for (int step = 0; step < 200; ++step) {
      bool divisible = false;
      for (int i = 0; i < used; ++i) {
        const unsigned long r = mpz_fdiv_ui(n.get(), filter->prime(i));
        ASSERT_EQ(filter->residue(i), r) << "seed " << seed << " step " << step << " slot " << i;
        divisible = divisible || r == 0;
      }
      ASSERT_EQ(filter->hasSmallFactor(), divisible) << "seed " << seed << " step " << step;
      const std::uint32_t delta = 2 + 2 * static_cast<std::uint32_t>(random.below(2));
      mpz_add_ui(n.get(), n.get(), delta);
      filter->advance(delta);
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
