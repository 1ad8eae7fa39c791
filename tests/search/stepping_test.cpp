#include "search/stepping.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reference/reference_search.hpp"
#include "support/fakes.hpp"
#include "support/gmp_words.hpp"
#include "support/search_oracle.hpp"

namespace primi {
namespace {

using testing::Mpz;

std::unique_ptr<reference::WorkingNumbers> preparedFor(const std::string& text) {
  auto w = std::make_unique<reference::WorkingNumbers>();
  reference::beginSetUpPass(*w, static_cast<int>(text.size()));
  reference::buildCandidate(*w, text);
  return w;
}

// The candidate's value from the words of the program's step.
Mpz valueOf(const SteppedCandidate& c) {
  return testing::wordsValue(c.words().data(), c.wordCount());
}

// One step from `text` on the limbs (the straightforward step) and in the
// program's binary form with its text written from the distance: the same
// number both ways, whose text is given.
std::string stepped(const std::string& text) {
  auto w = preparedFor(text);
  std::string next = text;
  reference::stepCandidate(*w, next);
  SteppedCandidate c;
  c.start(text);
  EXPECT_EQ(valueOf(c).text(), text);
  const std::uint32_t delta = c.step();
  EXPECT_EQ(c.offset(), delta);
  std::string written = text;
  advanceText(written, delta);
  EXPECT_EQ(written, next) << "from " << text;
  EXPECT_EQ(valueOf(c).text(), next) << "from " << text;
  EXPECT_NE(c.words()[static_cast<std::size_t>(c.wordCount() - 1)], 0u);
  return next;
}

TEST(StepCandidateTest, StepsByTwoAndPastNumbersEndingIn5) {
  struct Case {
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"1000000000001", "1000000000003"},     {"1000000000003", "1000000000007"},
      {"1000000000005", "1000000000007"},     {"1000000000007", "1000000000009"},
      {"1000000000009", "1000000000011"},     {"1000000000013", "1000000000017"},
      {"123456789012345", "123456789012347"}, {"12345678901234567", "12345678901234569"},
  };
  for (const Case& c : cases) EXPECT_EQ(stepped(c.from), c.to) << "from " << c.from;
}

TEST(StepCandidateTest, CarriesThroughAFullLimb) {
  // Width 7: limb 0 = 9999999 becomes 1 and 1 goes into limb 1.
  auto w = preparedFor("1234569999999");
  ASSERT_EQ(w->limbWidth, 7);
  ASSERT_EQ(w->candidate[0], 9999999);
  std::string text = "1234569999999";
  reference::stepCandidate(*w, text);
  EXPECT_EQ(w->candidate[0], 1);
  EXPECT_EQ(w->candidate[1], 123457);
  EXPECT_EQ(w->candidate.topIndex, 1);
  EXPECT_EQ(text, "1234570000001");
  // Width 5, through two full limbs: the inner limbs are written as 00000.
  EXPECT_EQ(stepped("100009999999999"), "100010000000001");
  // A 3 that steps to 7 across the carry (9999997 -> 9999999 is no carry).
  EXPECT_EQ(stepped("1234569999997"), "1234569999999");
  EXPECT_EQ(stepped("1234569999993"), "1234569999997");
}

TEST(StepCandidateTest, CarryOutOfTheTopLimbAddsALimbAndChangesTheWidth) {
  auto w = preparedFor("99999999999999");
  ASSERT_EQ(w->limbWidth, 7);
  ASSERT_EQ(w->candidate.topIndex, 1);
  std::string text = "99999999999999";
  reference::stepCandidate(*w, text);
  EXPECT_EQ(w->candidate.topIndex, 2);
  EXPECT_EQ(w->candidate[2], 1);
  EXPECT_EQ(w->candidate[1], 0);
  EXPECT_EQ(w->candidate[0], 1);
  EXPECT_EQ(text, "100000000000001");
  // The next set-up takes the width for 15 digits.
  auto next = preparedFor(text);
  EXPECT_EQ(next->limbWidth, 5);
  EXPECT_EQ(next->candidate.topIndex, 2);
  // 250 nines step to 251 digits.
  EXPECT_EQ(stepped(std::string(250, '9')), "1" + std::string(249, '0') + "1");
}

TEST(StepCandidateTest, AgreesWithGmpOnRandomCandidates) {
  const std::uint64_t seed = 4201;
  testing::LimbRandom random(seed);
  for (int round = 0; round < 400; ++round) {
    const int digits = 13 + static_cast<int>(random.below(239));
    std::string text = random.digitText(digits, random.chance(50));
    text.back() = "13579"[random.below(5)];
    Mpz n(text);
    const unsigned long last = mpz_fdiv_ui(n.get(), 10);
    mpz_add_ui(n.get(), n.get(), last == 3 ? 4 : 2);
    ASSERT_EQ(stepped(text), n.text()) << "seed " << seed << " from " << text;
  }
}

// Step after step as the search makes them, through carries into the top limb
// and out of it and into a new word: the limbs with their text against GMP,
// and the program's words against GMP, its text written now after every
// step, now after runs of steps from the text of an earlier candidate.
TEST(StepCandidateTest, StepAfterStepTheLimbsAndTheWordsAgree) {
  const std::string nines = "8" + std::string(48, '9');
  const std::string belowTwoTo64 = "18446744073709551557";  // 2^64 - 59
  for (const std::string& start : std::vector<std::string>{"1234567999999989", "1999999999999701",
                                                           "99999999999701", nines, belowTwoTo64}) {
    SCOPED_TRACE("from " + start);
    auto w = preparedFor(start);
    std::string text = start;
    Mpz n(start);
    SteppedCandidate c;
    c.start(start);
    std::string written = start;
    std::uint64_t writtenAt = 0;
    for (int step = 0; step < 200; ++step) {
      const unsigned long last = mpz_fdiv_ui(n.get(), 10);
      mpz_add_ui(n.get(), n.get(), last == 3 ? 4 : 2);
      reference::stepCandidate(*w, text);
      ASSERT_EQ(text, n.text()) << "step " << step;
      c.step();
      ASSERT_EQ(valueOf(c).text(), n.text()) << "step " << step;
      if (step % 7 == 0 || step > 180) {
        advanceText(written, c.offset() - writtenAt);
        writtenAt = c.offset();
        ASSERT_EQ(written, text) << "step " << step;
      }
    }
  }
}

TEST(AdvanceTextTest, AddsTheDistanceInDecimalAndGrowsPastAPowerOfTen) {
  struct Case {
    const char* from;
    std::uint64_t distance;
    const char* to;
  };
  const Case cases[] = {
      {"1000000000001", 2, "1000000000003"},
      {"1000000000009", 2, "1000000000011"},
      {"99999999999999", 2, "100000000000001"},
      {"99999999999999", 1000000000002, "101000000000001"},
      {"1999999999999999", 18446744073709551615u, "18448744073709551614"},
      {"1000000000001", 0, "1000000000001"},
  };
  for (const Case& c : cases) {
    std::string text = c.from;
    advanceText(text, c.distance);
    EXPECT_EQ(text, c.to) << c.from << " + " << c.distance;
    Mpz sum(c.from);
    mpz_add(sum.get(), sum.get(), testing::wordsValue(&c.distance, 1).get());
    EXPECT_EQ(text, sum.text()) << c.from << " + " << c.distance;
  }
  // 250 nines grow to 251 digits in the storage a list reserves.
  std::string text(250, '9');
  text.reserve(251);
  const char* storage = text.data();
  advanceText(text, 2);
  EXPECT_EQ(text, "1" + std::string(249, '0') + "1");
  EXPECT_EQ(text.data(), storage);
}

TEST(ResultLineTest, CountNumberAndVerdictByTheItemRules) {
  testing::ScriptedConsole c({});
  reference::resultLine(c.console, 1, "1000000000039");
  reference::resultLine(c.console, 10, "1000000000061");
  EXPECT_EQ(c.screen.text,
            " 1 )  p = 1000000000039 è PRIMO\n"
            " 10 )  p = 1000000000061 è PRIMO\n");
}

TEST(ResultLineTest, TextLongerThanTheRoomLeftStartsANewRowAndWraps) {
  // Behind " 1 )  p = " 70 columns are left: 70 digits fit, 71 do not.
  testing::ScriptedConsole fits({});
  const std::string seventy(70, '7');
  reference::resultLine(fits.console, 1, seventy);
  EXPECT_EQ(fits.screen.text, " 1 )  p = " + seventy + "\n è PRIMO\n");

  testing::ScriptedConsole wraps({});
  const std::string text = "1" + std::string(99, '0') + "3";  // 101 digits
  reference::resultLine(wraps.console, 12, text);
  EXPECT_EQ(wraps.screen.text,
            " 12 )  p = \n" + text.substr(0, 80) + "\n" + text.substr(80) + " è PRIMO\n");
}

}  // namespace
}  // namespace primi
