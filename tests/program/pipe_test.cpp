// The built program with its replies on a pipe and its screen read from another.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "support/program.hpp"
#include "support/search_oracle.hpp"
#include "support/transcript.hpp"

namespace primi {
namespace {

using testing::expectRun;
using testing::ProgramProcess;
using testing::ProgramSetup;
using testing::Transcript;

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

// A screen that cannot take the output ends the program at its first write,
// with the system's message and status 1, instead of a list computed for
// nobody.
TEST(PipeTest, AFailingOutputEndsTheProgramWithStatus1) {
  struct Case {
    const char* name;
    ProgramSetup::Screen screen;
    bool closedFirst;  // the pipe's reader gone before the program writes
    int error;
  };
  const Case cases[] = {
      {"/dev/full", ProgramSetup::Screen::kDevFull, false, ENOSPC},
      {"a closed output", ProgramSetup::Screen::kClosed, false, EBADF},
      {"a pipe without a reader, SIGPIPE ignored", ProgramSetup::Screen::kPipe, true, EPIPE},
  };
  for (const Case& c : cases) {
    ProgramSetup setup;
    setup.screen = c.screen;
    setup.ignoreBrokenPipe = c.closedFirst;
    setup.keepErrors = true;
    ProgramProcess program(PRIMI_BINARY, setup);
    ASSERT_TRUE(program.started()) << c.name;
    if (c.closedFirst) program.closeScreen();
    // A list that would run for hours, were the screen there: the program
    // ends at the banner, and may have ended before the replies can reach it.
    program.send("3\n100000000000\nn\n");
    const std::optional<int> status = program.waitForStatus(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << c.name << ": still running";
    EXPECT_TRUE(WIFEXITED(*status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(*status), 1) << c.name;
    EXPECT_EQ(program.errors(), "primi: " + std::string(std::strerror(c.error)) + "\n") << c.name;
  }
}

// A pipe whose reader ends in the middle of a list (| head) ends the program
// by SIGPIPE as soon as the next write or look at the screen meets it: at
// once between the frequent rows of small primes, and between the rows of
// 250-digit primes, which come a second or so apart and fill the buffer of
// the pipe only after tens of rows.
TEST(PipeTest, APipeThatLosesItsReaderEndsTheProgramBySigpipe) {
  const std::string largePrime = testing::successivePrimes(testing::tenPowerPlus(249, 0), 1)[0];
  for (const std::string& start : {std::string("3"), largePrime}) {
    SCOPED_TRACE(start.size());
    ProgramProcess program(PRIMI_BINARY);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.send(start + "\n1000000\n"));
    ASSERT_TRUE(program.readUntil("vuoi? ", std::chrono::seconds(30)).has_value());
    program.closeScreen();
    const std::optional<int> status = program.waitForStatus(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status)) << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGPIPE);
  }
}

// With the replies on a pipe there is no terminal whose Ctrl-C could stop a
// list: SIGINT ends the program as it does by default, during a list and at a
// prompt.
TEST(PipeTest, SigintEndsTheProgram) {
  for (const bool duringAList : {true, false}) {
    SCOPED_TRACE(duringAList ? "during a list" : "at a prompt");
    ProgramProcess program(PRIMI_BINARY);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.send(duringAList ? "3\n1000000\n" : "3\n"));
    ASSERT_TRUE(program.readUntil(duringAList ? " 1 )" : "vuoi? ", std::chrono::seconds(30)));
    kill(program.pid(), SIGINT);
    const std::optional<int> status = program.waitForStatus(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status)) << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGINT);
  }
}

// A NUL in a piped reply is a character of it: "1<NUL>00" is no number at the
// count prompt, and as a start number it reads as 1.
TEST(PipeTest, ANulInAReplyIsKept) {
  Transcript expected;
  expected.banner().startPrompt("1\u2400 00").row("il numero inziale N deve essere maggiore di 1");
  expected.startPrompt("100").digitCount(3).countPrompt("1\u2400 00").emptyRow();
  expected.row("Redo from start").countPrompt("1").emptyRow().smallResult(1, 101);
  expected.closing("#", "n");
  expectRun(std::string("1\0 00\n100\n1\0 00\n1\nn\n", 20), expected);
}

}  // namespace
}  // namespace primi
