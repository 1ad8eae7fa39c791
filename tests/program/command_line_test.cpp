// The built program's command line: --help and --version answered on the
// standard output, any other argument refused on the standard error, and in
// every case the program ends without starting the dialogue.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/program.hpp"

namespace primi {
namespace {

using testing::ProgramProcess;
using testing::ProgramSetup;

struct CommandLineRun {
  int status = -1;
  std::string screen;  // the standard output
  std::string errors;  // the standard error
};

CommandLineRun runWith(const std::vector<std::string>& arguments,
                       ProgramSetup::Screen screen = ProgramSetup::Screen::kPipe) {
  ProgramSetup setup;
  setup.screen = screen;
  setup.keepErrors = true;
  setup.arguments = arguments;
  ProgramProcess program(PRIMI_BINARY, setup);
  CommandLineRun outcome;
  if (!program.started()) {
    ADD_FAILURE() << "cannot start " << PRIMI_BINARY;
    return outcome;
  }
  // Replies a dialogue would take, had it started.
  program.send("100\n3\n\n");
  outcome.status = program.finish(outcome.screen, std::chrono::seconds(60));
  outcome.errors = program.errors();
  return outcome;
}

// Whether row[0..n-1] is UTF-8 of at most 80 characters.
bool fitsEightyColumns(std::string_view row) {
  int columns = 0;
  for (std::size_t at = 0; at < row.size(); ++columns) {
    const auto lead = static_cast<unsigned char>(row[at]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                                                       : 0;
    if (length == 0 || at + length > row.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(row[at + k]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return columns <= 80;
}

TEST(CommandLineTest, VersionIsTheProjectVersion) {
  const CommandLineRun run = runWith({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.screen, "primi " PRIMI_VERSION "\n");
  EXPECT_EQ(run.errors, "");
}

TEST(CommandLineTest, HelpIsAShortUsageWithinEightyColumns) {
  const CommandLineRun run = runWith({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(run.screen.starts_with("Uso: primi [--help | --version]\n")) << run.screen;
  EXPECT_TRUE(run.screen.ends_with("man primi\n")) << run.screen;
  EXPECT_EQ(run.screen.find("calcolo di numeri PRIMI"), std::string::npos) << run.screen;
  // The program's accented letters as UTF-8, as its screens have them.
  EXPECT_NE(run.screen.find("\xC3\xA8"), std::string::npos) << run.screen;
  ASSERT_TRUE(run.screen.ends_with("\n"));
  int rows = 0;
  for (std::size_t at = 0; at < run.screen.size(); ++rows) {
    const std::size_t end = run.screen.find('\n', at);
    const std::string_view row(run.screen.data() + at, end - at);
    EXPECT_TRUE(fitsEightyColumns(row)) << row;
    at = end + 1;
  }
  EXPECT_GE(rows, 10);
  EXPECT_LE(rows, 30);
}

TEST(CommandLineTest, AnyOtherArgumentIsRefusedInOneRow) {
  struct Case {
    std::vector<std::string> arguments;
    std::string shown;  // the argument the row names
  };
  const Case cases[] = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"-h"}, "-h"},
      {{"help"}, "help"},
      {{"--hel"}, "--hel"},
      {{"--HELP"}, "--HELP"},
      {{"--help=1"}, "--help=1"},
      {{"--"}, "--"},
      {{""}, ""},
      {{"100"}, "100"},
      {{"--help", "--version"}, "--version"},
      {{"--version", "x"}, "x"},
      {{"x", "--help"}, "x"},
      // Control characters would break the row or reach the terminal.
      {{"a\nb"}, "a?b"},
      {{"\x1b[2J\r"}, "?[2J?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const CommandLineRun run = runWith(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.screen, "");
    EXPECT_TRUE(run.errors.starts_with("primi: ")) << run.errors;
    EXPECT_NE(run.errors.find("'" + c.shown + "'"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("primi --help"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
  }
}

TEST(CommandLineTest, AnOutputThatCannotBeWrittenEndsWithStatusOne) {
  struct Case {
    ProgramSetup::Screen screen;
    int error;
  };
  for (const char* option : {"--help", "--version"}) {
    for (const Case c : {Case{ProgramSetup::Screen::kDevFull, ENOSPC},
                         Case{ProgramSetup::Screen::kClosed, EBADF}}) {
      SCOPED_TRACE(std::string(option) + " " + std::strerror(c.error));
      const CommandLineRun run = runWith({option}, c.screen);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.errors, std::string("primi: ") + std::strerror(c.error) + "\n");
    }
  }
}

}  // namespace
}  // namespace primi
