// The built program with its replies on a pipe and its screen read from another.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/program.hpp"
#include "support/transcript.hpp"

namespace primi {
namespace {

using testing::maskTime;
using testing::ProgramRun;
using testing::runProgram;
using testing::Transcript;

void expectRun(const std::string& script, const Transcript& expected) {
  const ProgramRun run = runProgram(script);
  EXPECT_EQ(maskTime(run.screen), expected.text()) << "script:\n" << script;
  EXPECT_EQ(run.status, 0);
}

TEST(PipeTest, SampleSession) {
  Transcript expected;
  expected.banner().startPrompt("100").digitCount(3).countPrompt("3").emptyRow();
  expected.smallResult(1, 101).smallResult(2, 103).smallResult(3, 107).closing("#", "n");
  expectRun("100\n3\nn\n", expected);
}

TEST(PipeTest, LargeList) {
  Transcript expected;
  expected.banner().startPrompt("1000000000000").digitCount(13).countPrompt("3").emptyRow();
  expected.largeResult(1, "1000000000039")
      .largeResult(2, "1000000000061")
      .largeResult(3, "1000000000063")
      .closing("#", "n");
  expectRun("1000000000000\n3\nn\n", expected);
}

TEST(PipeTest, SeveralListsWithRejectedReplies) {
  Transcript expected;
  expected.banner().startPrompt("abc").row("il numero inziale N deve essere maggiore di 1");
  expected.startPrompt("1e20").digitCount(4);
  expected.row("N deve essere scritto per esteso con le sole cifre da 0 a 9");
  expected.startPrompt("2").digitCount(1).countPrompt("abc").emptyRow().row("Redo from start");
  expected.countPrompt("0").row("devi introdurre un valore maggiore di zero");
  expected.countPrompt("1").emptyRow().row(" 1 )   2  è PRIMO ").smallResult(2, 3);
  expected.closing("#", " s ");
  expected.startPrompt("12a").digitCount(3).countPrompt("2.5").emptyRow();
  expected.smallResult(1, 127).smallResult(2, 131).smallResult(3, 137).closing("#", "S");
  expected.startPrompt("999999999999").digitCount(12).countPrompt("1").emptyRow();
  expected.smallResult(1, 1000000000039).closing("#", "s");
  expected.startPrompt("0000000000000101").digitCount(16).countPrompt("1").emptyRow();
  expected.smallResult(1, 101).closing("#", "si");
  expectRun(
      "abc\n1e20\n2\nabc\n0\n1\n s \n12a\n2.5\nS\n999999999999\n1\ns\n"
      "0000000000000101\n1\nsi\n3\n1\n",
      expected);
}

TEST(PipeTest, EmptyAnswerEndsTheProgram) {
  Transcript expected;
  expected.banner().startPrompt("9").digitCount(1).countPrompt("1").emptyRow();
  expected.smallResult(1, 11).closing("#", "");
  expectRun("9\n1\n\n9\n1\n", expected);
}

TEST(PipeTest, EndOfInputAtEachPromptEndsTheRun) {
  struct Case {
    const char* script;
    Transcript expected;
  };
  Transcript atStart;
  atStart.banner().startPrompt("");
  Transcript atCount;
  atCount.banner().startPrompt("3").digitCount(1).countPrompt("");
  Transcript atQuestion;
  atQuestion.banner().startPrompt("3").digitCount(1).countPrompt("1").emptyRow();
  atQuestion.smallResult(1, 3).closing("#", "");
  Transcript afterRejection;
  afterRejection.banner().startPrompt("3").digitCount(1).countPrompt("0");
  afterRejection.row("devi introdurre un valore maggiore di zero").countPrompt("");
  const Case cases[] = {
      {"", atStart}, {"3\n", atCount}, {"3\n1\n", atQuestion}, {"3\n0\n", afterRejection}};
  for (const Case& c : cases) expectRun(c.script, c.expected);
}

}  // namespace
}  // namespace primi
