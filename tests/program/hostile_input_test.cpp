// The built program fed bytes that no keyboard sends: every run ends at the
// end of its input with status 0 and shows nothing but the dialogue's own
// rows, its messages and "Redo from start".
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/transcript.hpp"

namespace primi {
namespace {

using testing::kBelowTwo;
using testing::kNotInFull;
using testing::Transcript;

constexpr auto kRunLimit = std::chrono::seconds(60);

struct HostileCase {
  const char* name;
  std::string script;
  std::string expected;  // the screen, time lines masked
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

Transcript redo(Transcript t) {
  return t.emptyRow().row("Redo from start");
}

std::vector<HostileCase> hostileCases() {
  std::vector<HostileCase> cases;
  const auto add = [&cases](const char* name, std::string script, const Transcript& expected) {
    cases.push_back({name, std::move(script), expected.text()});
  };
  Transcript t;

  // NUL, other control bytes and DEL are characters of the reply, shown by
  // their control pictures: "1<NUL>00" is no start number of 2 or more, and a
  // count that holds one is no number.
  t = Transcript();
  t.banner().startPrompt("1\u240000").row(kBelowTwo).startPrompt("100").digitCount(3);
  t = redo(t.countPrompt("3\u2421"));
  t =
      redo(t.countPrompt("\u2401"
                         "3"));
  t.countPrompt("3").emptyRow();
  t.smallResult(1, 101).smallResult(2, 103).smallResult(3, 107).closing("#", "\u2400n");
  add("ControlBytes",
      std::string("1\x00"
                  "00\n100\n3\x7f\n\x01"
                  "3\n3\n\x00n\n",
                  20),
      t);

  // Bytes that start no UTF-8 character, and one cut short by the line end.
  t = Transcript();
  t.banner().startPrompt("??").row(kBelowTwo).startPrompt("?").row(kBelowTwo);
  t.startPrompt("3").digitCount(1).countPrompt("1").emptyRow().smallResult(1, 3).closing("#", "");
  add("BrokenUtf8", "\xff\xfe\n\xc3\n3\n1\n", t);

  // Carriage returns without line feeds: one line, its returns dropped; the
  // start 1003n is rewritten to 10031 and the input ends at the count prompt.
  t = Transcript();
  t.banner().startPrompt("1003n").digitCount(5).countPrompt("");
  add("CarriageReturnsOnly", "100\r3\rn\r", t);

  // A line of 300 digits keeps its first 255.
  t = Transcript();
  t.banner().startPrompt(std::string(255, '1')).digitCount(255);
  t.row("le cifre di N devono essere < 250").startPrompt("");
  add("OverlongLine", std::string(300, '1') + "\n", t);

  // An escape sequence on a pipe is no key: its ESC is a character of the
  // reply, shown by its picture, and never reaches the terminal as a control.
  t = Transcript();
  t.banner().startPrompt("\u241b[A100").row(kBelowTwo).startPrompt("100").digitCount(3);
  t.countPrompt("1").emptyRow().smallResult(1, 101).closing("#", "n");
  add("EscapeSequence", "\x1b[A100\n100\n1\nn\n", t);

  // Counts beyond the range of a double, in both signs and both exponent letters.
  t = Transcript();
  t.banner().startPrompt("3").digitCount(1);
  for (const char* count : {"1e999", "-1e999", "1d400"}) {
    t.countPrompt(count).emptyRow().row("Overflow").row("Redo from start");
  }
  t.countPrompt("1").emptyRow().smallResult(1, 3).closing("#", "n");
  add("OverflowingCounts", "3\n1e999\n-1e999\n1d400\n1\nn\n", t);

  // Empty quotes, quoted blanks and a blank line as starts; a quoted count.
  t = Transcript();
  t.banner().startPrompt("\"\"").row(kBelowTwo).startPrompt("\"  \"").row(kBelowTwo);
  t.startPrompt("  ").row(kBelowTwo).startPrompt("3").digitCount(1);
  t = redo(t.countPrompt("\"1\"")).countPrompt("");
  add("QuotesAndBlanks", "\"\"\n\"  \"\n  \n3\n\"1\"\n", t);

  // Starts at the edge of exact doubles: the short one is rewritten to
  // 9.007199e17; the long one, 2^53 + 1, goes to the large-number search.
  t = Transcript();
  t.banner().startPrompt("9.007199e15").digitCount(11).row(kNotInFull);
  t.startPrompt("9007199254740993").digitCount(16).countPrompt("1").emptyRow();
  t.largeResult(1, "9007199254740997").closing("#", "n");
  add("EdgeOfExactDoubles", "9.007199e15\n9007199254740993\n1\nn\n", t);

  // 250 characters, all but ten of them leading zeros: the small search.
  t = Transcript();
  const std::string zeros = std::string(240, '0') + "1000000007";
  t.banner().startPrompt(zeros).digitCount(250).countPrompt("1").emptyRow();
  t.smallResult(1, 1000000007).closing("#", "");
  add("LeadingZeros", zeros + "\n1\n", t);

  // Another list asked for, then the end of input at the start prompt.
  t = Transcript();
  t.banner().startPrompt("3").digitCount(1).countPrompt("1").emptyRow().smallResult(1, 3);
  t.closing("#", "s").startPrompt("");
  add("EndAfterAnotherList", "3\n1\ns\n", t);
  return cases;
}

class HostileInputTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInputTest, EndsCleanlyWithTheDialoguesOwnRows) {
  const HostileCase& c = GetParam();
  testing::ProgramProcess program(PRIMI_BINARY);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.send(c.script));
  std::string screen;
  const int status = program.finish(screen, kRunLimit);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::maskTime(screen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, HostileInputTest, ::testing::ValuesIn(hostileCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace primi
