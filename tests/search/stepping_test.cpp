#include "search/stepping.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "search/driver.hpp"
#include "support/fakes.hpp"
#include "support/search_oracle.hpp"

namespace primi {
namespace {

using testing::Mpz;

std::unique_ptr<WorkingNumbers> preparedFor(const std::string& text) {
  auto w = std::make_unique<WorkingNumbers>();
  beginSetUpPass(*w, static_cast<int>(text.size()));
  buildCandidate(*w, text);
  return w;
}

std::string stepped(const std::string& text) {
  auto w = preparedFor(text);
  std::string next = text;
  stepCandidate(*w, next);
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
  stepCandidate(*w, text);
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
  stepCandidate(*w, text);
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

// Step after step on one set of working numbers, as the search makes them:
// the text against GMP, and the text and chunks as a whole rewrite of the
// limbs gives them, through carries into the top limb and out of it.
TEST(StepCandidateTest, StepAfterStepKeepsTextAndChunksOfTheLimbs) {
  const std::string nines = "8" + std::string(48, '9');
  for (const std::string& start :
       std::vector<std::string>{"1234567999999989", "1999999999999701", "99999999999701", nines}) {
    SCOPED_TRACE("from " + start);
    auto w = preparedFor(start);
    std::string text = start;
    Mpz n(start);
    auto whole = std::make_unique<ChunkTexts>();
    std::string wholeText;
    for (int step = 0; step < 200; ++step) {
      const unsigned long last = mpz_fdiv_ui(n.get(), 10);
      mpz_add_ui(n.get(), n.get(), last == 3 ? 4 : 2);
      stepCandidate(*w, text);
      ASSERT_EQ(text, n.text()) << "step " << step;
      const int top = w->candidate.topIndex;
      limbsToText(w->candidate, top, w->limbWidth, *whole, wholeText);
      ASSERT_EQ(text, wholeText) << "step " << step;
      for (int i = 0; i <= top; ++i) {
        ASSERT_EQ(w->chunkText[static_cast<std::size_t>(i)], (*whole)[static_cast<std::size_t>(i)])
            << "step " << step << " chunk " << i;
      }
    }
  }
}

TEST(ResultLineTest, CountNumberAndVerdictByTheItemRules) {
  testing::ScriptedConsole c({});
  resultLine(c.console, 1, "1000000000039");
  resultLine(c.console, 10, "1000000000061");
  EXPECT_EQ(c.screen.text,
            " 1 )  p = 1000000000039 è PRIMO\n"
            " 10 )  p = 1000000000061 è PRIMO\n");
}

TEST(ResultLineTest, TextLongerThanTheRoomLeftStartsANewRowAndWraps) {
  // Behind " 1 )  p = " 70 columns are left: 70 digits fit, 71 do not.
  testing::ScriptedConsole fits({});
  const std::string seventy(70, '7');
  resultLine(fits.console, 1, seventy);
  EXPECT_EQ(fits.screen.text, " 1 )  p = " + seventy + "\n è PRIMO\n");

  testing::ScriptedConsole wraps({});
  const std::string text = "1" + std::string(99, '0') + "3";  // 101 digits
  resultLine(wraps.console, 12, text);
  EXPECT_EQ(wraps.screen.text,
            " 12 )  p = \n" + text.substr(0, 80) + "\n" + text.substr(80) + " è PRIMO\n");
}

}  // namespace
}  // namespace primi
