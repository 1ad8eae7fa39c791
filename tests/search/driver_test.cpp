#include "search/driver.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fakes.hpp"
#include "support/result_lines.hpp"
#include "support/search_oracle.hpp"

namespace primi {
namespace {

using testing::Mpz;

struct ListResult {
  std::vector<std::string> primes;  // the numbers of the result lines
  std::string screen;
  ListState list;
  int clockReads = 0;
};

// Runs one large list from `start` on a scripted console and reads the primes
// back from the result lines.
ListResult runList(LargeNumberSearch& search, const std::string& start, double wanted,
                   std::vector<double> clock = {43200.5}) {
  testing::ScriptedConsole c({}, std::move(clock));
  ListResult result;
  result.list.startText = start;
  result.list.primesWanted = wanted;
  RandomSource random;
  search.run(c.console, result.list, random);
  result.screen = c.screen.text;
  result.clockReads = c.clock.reads;
  result.primes = testing::listedPrimes(result.screen);
  return result;
}

ListResult runList(const std::string& start, double wanted, std::vector<double> clock = {43200.5}) {
  LargeNumberSearch search;
  return runList(search, start, wanted, std::move(clock));
}

// The search from `start` lists exactly the successive primes GMP finds.
void expectSuccessivePrimes(LargeNumberSearch& search, const std::string& start, int wanted) {
  SCOPED_TRACE("start " + start);
  const ListResult result = runList(search, start, wanted);
  EXPECT_EQ(result.primes, testing::successivePrimes(Mpz(start), wanted));
  EXPECT_EQ(result.list.primesFound, wanted);
  if (!result.primes.empty()) {
    EXPECT_EQ(result.list.startText, result.primes.back());
  }
}

TEST(LargeNumberSearchTest, ThreePrimesFromTenToTheTwelve) {
  for (const int lanes : {1, kEngineLanes}) {
    SCOPED_TRACE("lanes " + std::to_string(lanes));
    SearchOptions options;
    options.lanes = lanes;
    LargeNumberSearch search(options);
    const ListResult result = runList(search, "1000000000001", 3, {36000.26953125, 36000.5});
    EXPECT_EQ(result.screen,
              " 1 )  p = 1000000000039 è PRIMO\n"
              " 2 )  p = 1000000000061 è PRIMO\n"
              " 3 )  p = 1000000000063 è PRIMO\n");
    EXPECT_EQ(result.list.primesFound, 3);
    EXPECT_EQ(result.list.startText, "1000000000063");
    // The list's time starts at the search's own first reading.
    EXPECT_EQ(result.list.listStartTime, 36000.26953125);
    // One reading on entry and one per candidate: 1000000000001 to ...063, the
    // numbers ending in 5 passed over; side by side, more for the candidates
    // set up beyond the last prime.
    if (lanes == 1) {
      EXPECT_EQ(result.clockReads, 1 + 26);
    }
    EXPECT_GE(result.clockReads, 1 + 26);
  }
}

// The arithmetic once lost the prime 1000003804937 for some witnesses; the
// list must not depend on the clock that seeds them.
TEST(LargeNumberSearchTest, ListFrom1000003804901IsTheSameWhateverTheClock) {
  const std::vector<std::string> expected = {"1000003804901", "1000003804937", "1000003804991"};
  const unsigned seed = 4301;
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> hundredths(0, 8639999);
  std::vector<std::vector<double>> clocks = {{0}, {43200.5}, {86399.9921875}};
  for (int round = 0; round < 20; ++round) {
    std::vector<double> readings;
    for (int i = 0; i < 60; ++i)
      readings.push_back(static_cast<double>(static_cast<float>(hundredths(gen) / 100.0)));
    clocks.push_back(readings);
  }
  LargeNumberSearch search;  // one generator across the lists, as in a run
  for (const auto& clock : clocks) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", first reading " + std::to_string(clock[0]));
    EXPECT_EQ(runList(search, "1000003804901", 3, clock).primes, expected);
    search.clearWorkingArrays();
  }
}

TEST(LargeNumberSearchTest, ListEndsAtTheFirstCountThatReachesTheWanted) {
  EXPECT_EQ(runList("1000000000001", 1).primes, std::vector<std::string>{"1000000000039"});
  EXPECT_EQ(runList("1000000000001", 2.5).primes.size(), 3u);
  EXPECT_EQ(runList("1000000000001", 2.5).list.primesFound, 3);
}

TEST(LargeNumberSearchTest, FirstCandidateIsTheStartEvenWhenItEndsIn5OrIsPrime) {
  LargeNumberSearch search;
  expectSuccessivePrimes(search, "1000000000005", 2);
  expectSuccessivePrimes(search, "1000000000039", 2);
  expectSuccessivePrimes(search, "1000000000063", 1);
}

TEST(LargeNumberSearchTest, AgreesWithGmpFromRandomStarts) {
  const std::uint64_t seed = 4302;
  SCOPED_TRACE("seed " + std::to_string(seed));
  testing::LimbRandom random(seed);
  LargeNumberSearch search;
  struct Size {
    int digits;
    int wanted;
  };
  for (Size size : {Size{13, 6}, Size{14, 6}, Size{15, 5}, Size{16, 5}, Size{17, 5}, Size{18, 4},
                    Size{20, 4}, Size{25, 3}, Size{31, 3}, Size{37, 3}, Size{46, 2}, Size{64, 2},
                    Size{77, 2}, Size{100, 1}}) {
    std::string start = random.digitText(size.digits, random.chance(30));
    start.back() = "13579"[random.below(5)];
    expectSuccessivePrimes(search, start, size.wanted);
    search.clearWorkingArrays();
  }
}

// Above 180 digits a list is slow (every composite costs a whole power), so
// these lists start a few candidates below a prime.
TEST(LargeNumberSearchTest, AgreesWithGmpAbove180Digits) {
  const std::uint64_t seed = 4303;
  SCOPED_TRACE("seed " + std::to_string(seed));
  testing::LimbRandom random(seed);
  LargeNumberSearch search;
  for (int digits : {181, 250}) {
    Mpz n = random.number(digits, false);
    mpz_nextprime(n.get(), n.get());
    mpz_sub_ui(n.get(), n.get(), 2 * (1 + random.below(4)));
    if (n.text().size() != static_cast<std::size_t>(digits)) continue;
    expectSuccessivePrimes(search, n.text(), 1);
  }
}

TEST(LargeNumberSearchTest, AgreesWithGmpAcrossPowersOfTen) {
  LargeNumberSearch search;
  // Each list starts below 10^k and ends with the second prime above it; the
  // digit count, and with it the width, changes on the way.
  struct Case {
    unsigned long k;
    int below;
  };
  for (Case c : {Case{13, 99}, Case{14, 67}, Case{15, 59}, Case{20, 89}, Case{21, 41}, Case{35, 59},
                 Case{36, 43}, Case{50, 99}}) {
    const Mpz start = testing::tenPowerPlus(c.k, -c.below);
    int wanted = 2;
    for (const std::string& p : testing::successivePrimes(start, c.below)) {
      if (p.size() > c.k) break;
      ++wanted;
    }
    expectSuccessivePrimes(search, start.text(), wanted);
  }
}

// Stepping reaches 2^64 + 1, 2^100 + 1 and 2^256 + 1, whose odd part d is 1.
TEST(LargeNumberSearchTest, AgreesWithGmpPastTwoToTheSPlus1) {
  LargeNumberSearch search;
  struct Case {
    unsigned long s;
    long below;  // the start is 2^s - below
    int wanted;
  };
  for (Case c : {Case{64, 57, 2}, Case{100, 13, 1}, Case{256, 187, 1}}) {
    const Mpz start = testing::twoPowerPlus(c.s, -c.below);
    const Mpz last(testing::successivePrimes(start, c.wanted).back());
    ASSERT_GT(mpz_cmp(last.get(), testing::twoPowerPlus(c.s, 1).get()), 0)
        << "the list from 2^" << c.s << " - " << c.below << " ends below 2^" << c.s << " + 1";
    expectSuccessivePrimes(search, start.text(), c.wanted);
  }
}

}  // namespace
}  // namespace primi
