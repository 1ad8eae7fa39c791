#include "small/small_search.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/code_page.hpp"
#include "list/list_state.hpp"
#include "platform/cpu_features.hpp"
#include "primes/wheel_sieve.hpp"
#include "search/driver.hpp"
#include "support/fakes.hpp"
#include "support/gmp_primes.hpp"
#include "support/machine_forms.hpp"
#include "support/mpz.hpp"
#include "support/transcript.hpp"

namespace primi {
namespace {

using testing::isPrimeByGmp;
using testing::kTwoTo40;
using testing::kTwoTo53;
using testing::machineForms;
using testing::ScriptedConsole;
using testing::Transcript;

// The screen of a list from `start`: the odd primes from the first candidate
// (the start when odd, the number below it when even), counted on from
// `found`, until the count reaches `wanted`; then the empty row and the time line.
std::string expectedScreen(long long start, double found, double wanted) {
  Transcript t;
  long long candidate = start % 2 == 1 ? start : start - 1;
  do {
    found += 1;
    while (!isPrimeByGmp(static_cast<std::uint64_t>(candidate))) candidate += 2;
    t.smallResult(static_cast<int>(found), candidate);
    candidate += 2;
  } while (found < wanted);
  return t.emptyRow().row("tempo di calcolo: 0 secondi").text();
}

// One search for all the lists of a test, as the dialogue keeps one for all
// the lists of a run, on each of the machine's forms.
class SmallSearchTest : public ::testing::TestWithParam<CpuFeatures> {
 protected:
  std::string searchScreen(double start, double found, double wanted) {
    ScriptedConsole scripted({}, {0});
    ListState list;
    list.startValue = start;
    list.primesFound = found;
    list.primesWanted = wanted;
    EXPECT_EQ(search_.run(scripted.console, list), SmallSearchEnd::kListComplete);
    EXPECT_EQ(scripted.clock.reads, 1);
    EXPECT_EQ(list.elapsedSeconds, 0);
    return scripted.screen.text;
  }

  void expectGmpList(long long start, int wanted) {
    EXPECT_EQ(searchScreen(static_cast<double>(start), 0, wanted), expectedScreen(start, 0, wanted))
        << "start " << start;
  }

  SmallNumberSearch search_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Forms, SmallSearchTest, ::testing::ValuesIn(machineForms()),
                         [](const ::testing::TestParamInfo<CpuFeatures>& form) {
                           return std::string(form.param.avx512ifma ? "Ifma" : "Scalar");
                         });

TEST_P(SmallSearchTest, ListsThePrimesFromEveryStartUpTo3000) {
  for (long long start = 3; start <= 3000; ++start) {
    ASSERT_EQ(searchScreen(static_cast<double>(start), 0, 3), expectedScreen(start, 0, 3))
        << "start " << start;
  }
}

TEST_P(SmallSearchTest, ListsThePrimesFromLargerStarts) {
  // Prime squares and products of two close primes are the candidates whose
  // one divisor lies at the divisor limit itself.
  const long long starts[] = {
      1000001,       9999991,         10000001,   999999999989, 999999999999,
      1000000000001, 123456789012345, 4294967291, 49,           121,
      1018081,        // 1009^2
      1022117,        // 1009 * 1013
      1099505336329,  // 1048573^2, the square of the largest sieving prime
      1099515822059,  // 1048573 * 1048583, just above 2^40
  };
  for (long long start : starts) expectGmpList(start, 4);
}

// Lists longer than a segment, sieved through below 2^40, and a list that
// passes 2^40, where the strong tests take over from the sieve.
TEST_P(SmallSearchTest, ListsAcrossSegmentsAndPast2To40) {
  expectGmpList(3, 20000);
  expectGmpList(999999999999, 10000);
  expectGmpList(static_cast<long long>(kTwoTo40) - 8 * kWheelSpan * kSegmentBytes + 1, 3000);
}

TEST_P(SmallSearchTest, ListsFromTheExponentFormsUpTo2To53) {
  // 1e14 and 9e14 are searched as 1e15 and 9e15, from the odd number below.
  expectGmpList(1000000000000000, 1000);
  expectGmpList(9000000000000000, 1000);
  expectGmpList(9007199254000000, 300);
}

// A start on each of the 30 residues mod 30, where the sieve sieves through
// to the root, where it sieves to the small primes and the strong tests
// decide, and in the last numbers below 2^53.
TEST_P(SmallSearchTest, ListsFromAStartInEveryResidueClass) {
  for (const long long base : {0LL, 999999999990LL, 1000000000000020LL, 9007199254740000LL}) {
    for (long long r = 0; r < 30; ++r) {
      if (base + r >= 3) expectGmpList(base + r, 3);
    }
  }
}

// The starts in the last 120 numbers below 2^53: from the largest prime,
// 2^53 - 111, down the list has it and hands over, above it the list hands
// over at once; a hand-over always goes on from 2^53 + 1.
TEST_P(SmallSearchTest, HandsOverFromEveryStartNear2To53) {
  constexpr auto kExactEnd = static_cast<long long>(kTwoTo53);
  for (long long start = kExactEnd - 120; start < kExactEnd; ++start) {
    SCOPED_TRACE(start);
    ScriptedConsole scripted({}, {0});
    ListState list;
    list.startValue = static_cast<double>(start);
    list.primesWanted = 2;
    EXPECT_EQ(search_.run(scripted.console, list), SmallSearchEnd::kExactRangeLeft);
    // An even start lists from the odd number below it.
    const bool listsLargest = start <= kExactEnd - 110;
    EXPECT_EQ(scripted.screen.text, listsLargest ? " 1 )   9007199254740881  è PRIMO\n" : "");
    EXPECT_EQ(list.primesFound, listsLargest ? 1 : 0);
    EXPECT_EQ(list.startText, "9007199254740993");
  }
}

// A search kept for many lists starts every list afresh, wherever the list
// before it ended.
TEST_P(SmallSearchTest, EachListStartsAfresh) {
  for (const long long start : {9000000000000000LL, 101LL, 999999999999LL, 1000001LL,
                                static_cast<long long>(kTwoTo40) + 1, 3LL, 999999999999LL}) {
    expectGmpList(start, 50);
  }
}

TEST_P(SmallSearchTest, StaysExactJustBelowTwoToThe53) {
  // The largest prime below 2^53 is 2^53 - 111. A prime square near the top of
  // the range must meet its divisor at floor(sqrt(x)) and be rejected.
  const long long top = 9007199254740881;
  expectGmpList(top, 1);
  long long root = 94906265;  // floor(sqrt(2^53))
  while (!isPrimeByGmp(static_cast<std::uint64_t>(root))) --root;
  const long long square = root * root;
  ASSERT_LT(square, 9007199254740992);
  expectGmpList(square, 1);
}

TEST_P(SmallSearchTest, EvenStartTestsTheOddNumberBelowIt) {
  // 9999991 is prime: an even start of 9999992 lists it first.
  EXPECT_EQ(searchScreen(9999992, 0, 1), expectedScreen(9999992, 0, 1));
  EXPECT_NE(searchScreen(9999992, 0, 1).find(" 1 )   9999991  è PRIMO\n"), std::string::npos);
  // From 1e7 the first candidate is 9999999 = 3 * 3333333, and 9999991 is not reached.
  EXPECT_EQ(
      searchScreen(1e7, 0, 1),
      Transcript().smallResult(1, 10000019).emptyRow().row("tempo di calcolo: 0 secondi").text());
}

TEST_P(SmallSearchTest, CountEndsTheList) {
  // 2.5 wanted ends the list after the third line.
  EXPECT_EQ(searchScreen(100, 0, 2.5), Transcript()
                                           .smallResult(1, 101)
                                           .smallResult(2, 103)
                                           .smallResult(3, 107)
                                           .emptyRow()
                                           .row("tempo di calcolo: 0 secondi")
                                           .text());
  // After the fixed line for 2 the count goes on from 1.
  EXPECT_EQ(searchScreen(3, 1, 1), expectedScreen(3, 1, 1));
  EXPECT_EQ(searchScreen(3, 1, 3), expectedScreen(3, 1, 3));
}

TEST_P(SmallSearchTest, CountsOnPastTen) {
  EXPECT_EQ(searchScreen(1000000000001, 0, 12), expectedScreen(1000000000001, 0, 12));
}

TEST_P(SmallSearchTest, TimeLineFollowsTheLastResultAfterOneEmptyRow) {
  ScriptedConsole scripted({}, {36002.57});
  ListState list;
  list.startValue = 9;
  list.primesWanted = 1;
  list.listStartTime = static_cast<double>(static_cast<float>(36000.27));
  search_.run(scripted.console, list);
  EXPECT_EQ(scripted.screen.text, " 1 )   11  è PRIMO\n\ntempo di calcolo: 2.30078125 secondi\n");
  EXPECT_EQ(list.primesFound, 1);
  EXPECT_EQ(list.elapsedSeconds, 2.30078125);
}

// The form for a single list, with a search of its own, lists the same primes.
TEST(TrialDivisionSearchTest, SingleListFormListsTheSamePrimes) {
  ScriptedConsole scripted({}, {0});
  ListState list;
  list.startValue = 1000000000000001;
  list.primesWanted = 20;
  EXPECT_EQ(trialDivisionSearch(scripted.console, list, readCpuFeatures()),
            SmallSearchEnd::kListComplete);
  EXPECT_EQ(scripted.screen.text, expectedScreen(1000000000000001, 0, 20));
}

// Past 2^53 a double no longer steps by 2 and x / d no longer tells a divisor:
// the list goes on in the large-number search from the next odd candidate.
TEST_P(SmallSearchTest, LeavesTheExactRangeToTheLargeSearch) {
  ScriptedConsole scripted({}, {0});
  ListState list;
  list.startValue = 9007199254740881;  // the largest prime below 2^53
  list.primesWanted = 3;
  EXPECT_EQ(search_.run(scripted.console, list), SmallSearchEnd::kExactRangeLeft);
  EXPECT_EQ(scripted.screen.text, " 1 )   9007199254740881  è PRIMO\n");
  EXPECT_EQ(list.primesFound, 1);
  EXPECT_EQ(list.startText, "9007199254740993");  // 2^53 + 1

  LargeNumberSearch search;
  RandomSource random;
  search.run(scripted.console, list, random);
  testing::Mpz p("9007199254740881");
  std::string expected = " 1 )   9007199254740881  \x8A PRIMO\n";
  for (int count = 2; count <= 3; ++count) {
    mpz_nextprime(p, p);
    expected += " " + std::to_string(count) + " )  p = " + p.text() + " \x8A PRIMO\n";
  }
  EXPECT_EQ(utf8ToCp437(scripted.screen.text), expected);
  EXPECT_EQ(list.primesFound, 3);
}

// From the start 2^53 - 1 itself (a composite that passes the test to base 2)
// nothing is left below 2^53: the list goes on at once.
TEST_P(SmallSearchTest, HandsOverAtOnceFromTheLastOddNumberBelow2To53) {
  ScriptedConsole scripted({}, {0});
  ListState list;
  list.startValue = 9007199254740991;
  list.primesWanted = 1;
  EXPECT_EQ(search_.run(scripted.console, list), SmallSearchEnd::kExactRangeLeft);
  EXPECT_EQ(scripted.screen.text, "");
  EXPECT_EQ(list.primesFound, 0);
  EXPECT_EQ(list.startText, "9007199254740993");
}

}  // namespace
}  // namespace primi
