// The built program on a pseudo-terminal: the line editor as a user meets it,
// the screen read back through a model terminal.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/program.hpp"
#include "support/pty_program.hpp"
#include "support/search_oracle.hpp"
#include "support/transcript.hpp"
#include "support/typed_keys.hpp"

namespace primi {
namespace {

using testing::kBelowTwo;
using testing::kCtrlK;
using testing::kCtrlW;
using testing::kDown;
using testing::kLeft;
using testing::kRight;
using testing::kUp;
using testing::PtyOptions;
using testing::PtyProgram;
using testing::Transcript;
using Job = PtyOptions::Job;
using Output = PtyOptions::Output;

constexpr std::string_view kStartPrompt = "introduci il numero iniziale N :";
constexpr std::string_view kCountPrompt = "quanti PRIMI a partire da N vuoi?";
// The closing question's prompt, below its second row.
constexpr std::string_view kQuestionPrompt = "se vuoi uscire devi premere solo il tasto Invio\n ?";

std::string times(const std::string& key, int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += key;
  return keys;
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The screen text with trailing blanks and trailing empty rows dropped, and
// the time of every time line as "#".
std::string normalized(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string row(text.substr(at, end - at));
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (row.starts_with("tempo di calcolo: ") && row.ends_with(" secondi")) {
      row = "tempo di calcolo: # secondi";
    }
    out += row + "\n";
    at = end + 1;
  }
  while (out.ends_with("\n\n")) out.pop_back();
  return out;
}

// The normalized screen of `text` on a terminal `width` columns wide, which
// wraps every row longer than that.
std::string wrapped(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string_view row = text.substr(at, end - at);
    std::size_t first = 0;
    do {
      out += std::string(row.substr(first, width)) + "\n";
      first += width;
    } while (first < row.size());
    at = end + 1;
  }
  return normalized(out);
}

// The screen's rows from the first that starts with `first` on, normalized.
std::string rowsFrom(const testing::TerminalScreen& screen, std::string_view first) {
  std::string out;
  bool found = false;
  for (int r = 0; r < screen.rowCount(); ++r) {
    found = found || screen.row(r).starts_with(first);
    if (found) out += screen.row(r) + "\n";
  }
  return normalized(out);
}

int questionsAsked(const PtyProgram& program) {
  const std::string text = program.screen().text();
  int count = 0;
  for (std::size_t at = text.find(kQuestionPrompt); at != std::string::npos;
       at = text.find(kQuestionPrompt, at + 1)) {
    ++count;
  }
  return count;
}

void expectNormalEnd(PtyProgram& program) {
  const std::optional<int> status = program.waitForEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << program.screen().text();
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(sameSettings(program.settings(), program.initialSettings()));
  EXPECT_TRUE(program.screen().unknownSequences().empty());
}

void expectEndBySignal(PtyProgram& program, int signalNumber, const char* name) {
  const std::optional<int> status = program.waitForEnd();
  ASSERT_TRUE(status.has_value()) << name << ": still running\n" << program.screen().text();
  EXPECT_TRUE(WIFSIGNALED(*status)) << name << ": " << *status;
  EXPECT_EQ(WTERMSIG(*status), signalNumber) << name;
  EXPECT_TRUE(sameSettings(program.settings(), program.initialSettings())) << name;
}

// The screen of the replies 100, 3 and n, the time masked.
Transcript sampleSession() {
  Transcript expected;
  expected.banner().startPrompt("100").digitCount(3).countPrompt("3").emptyRow();
  expected.smallResult(1, 101).smallResult(2, 103).smallResult(3, 107).closing("#", "n");
  return expected;
}

// The reply is edited with every kind of key, and the screen ends up exactly
// as the same session through a pipe shows it.
TEST(TerminalTest, EditedRepliesShowAsTyped) {
  PtyProgram program;
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  // The prompt is up while the line is read in raw mode.
  EXPECT_EQ(program.settings().c_lflag & (ICANON | ECHO | ISIG), 0u);
  // x109, Home, Delete: 109; End, Left twice, Backspace: 09 with the cursor at
  // the start; 10: 1009 between the zeros; Right twice, Backspace: 100.
  program.type("x109\x01\x1b[3~\x1bOF" + kLeft +
               "\x1bOD\x7f"
               "10" +
               kRight + "\x1bOC\x08\r");
  ASSERT_TRUE(program.waitFor(kCountPrompt));
  program.type("3\r");
  ASSERT_TRUE(program.waitFor(kQuestionPrompt));
  program.type("n\r");
  expectNormalEnd(program);

  EXPECT_EQ(normalized(program.screen().text()), normalized(sampleSession().text()));
  EXPECT_EQ(program.screen().bells(), 0);
}

// On a terminal narrower than the console's 80 columns, the reply wraps where
// the terminal does, and an edit across the wrap shows right.
TEST(TerminalTest, RepliesWrapAtTheTerminalsWidth) {
  PtyProgram program(PtyOptions().withWidth(40));
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  // The prompt ends at column 33: the eighth character starts the next row.
  // 999999999x9, Home, 9: x stands on the second row; End, Left, Backspace:
  // eleven nines; 9: twelve.
  program.type(
      "999999999x9\x01"
      "9\x1b[F" +
      kLeft +
      "\x7f"
      "9\r");
  ASSERT_TRUE(program.waitFor(kCountPrompt));
  program.type("1\r");
  ASSERT_TRUE(program.waitFor("Invio\n ?"));
  program.type("n\r");
  expectNormalEnd(program);

  Transcript expected;
  expected.banner().startPrompt("999999999999").digitCount(12).countPrompt("1").emptyRow();
  expected.smallResult(1, 1000000000039).closing("#", "n");
  EXPECT_EQ(normalized(program.screen().text()), wrapped(expected.text(), 40));
}

// A resize in the middle of a reply draws it again at the new width from the
// prompt's row, with nothing stale left, on a terminal that cuts its rows and
// on one that reflows them; the edits after it land where the screen shows
// them, and the reply taken is the one shown.
TEST(TerminalTest, AResizeDrawsTheReplyAgainAtTheNewWidth) {
  const std::string typed = "123456789012345678901234567890";
  // Backspace twice, Home, 9: 29 characters.
  const std::string taken = "9" + typed.substr(0, 28);
  struct Case {
    int from;
    int to;
  };
  for (const bool reflow : {false, true})
    for (const Case c : {Case{80, 40}, Case{40, 80}, Case{80, 33}, Case{33, 20}}) {
      SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " columns" +
                   (reflow ? ", reflowed" : ""));
      PtyOptions options = PtyOptions().withWidth(c.from);
      if (reflow) options.withReflow();
      PtyProgram program(options);
      ASSERT_TRUE(program.waitFor(kStartPrompt));
      program.type(typed);
      Transcript before;
      before.startPrompt(typed);
      const std::string shownBefore = wrapped(before.text(), static_cast<std::size_t>(c.from));
      ASSERT_TRUE(program.waitFor(shownBefore.substr(0, shownBefore.size() - 1)));
      // The program asks where the cursor is now; keys typed after the answer
      // reach it after the answer.
      const int reports = program.screen().reportsAnswered();
      program.resize(c.to);
      ASSERT_TRUE(program.waitUntil(
          [&program, reports] { return program.screen().reportsAnswered() > reports; }));
      const std::string shownAfter = wrapped(before.text(), static_cast<std::size_t>(c.to));
      ASSERT_TRUE(program.waitFor(shownAfter.substr(0, shownAfter.size() - 1)));
      // Ctrl-D waits in the terminal for the count prompt.
      program.type(
          "\x7f\x7f\x01"
          "9\r\x04");
      expectNormalEnd(program);

      Transcript expected;
      expected.startPrompt(taken).digitCount(static_cast<int>(taken.size())).countPrompt("");
      EXPECT_EQ(rowsFrom(program.screen(), "introduci"),
                wrapped(expected.text(), static_cast<std::size_t>(c.to)));
    }
}

// The last `count` rows of `rows` (each ended by "\n").
std::string lastRows(const std::string& rows, std::size_t count) {
  std::size_t at = rows.size();
  for (std::size_t k = 0; k <= count && at > 0; ++k) {
    const std::size_t before = rows.rfind('\n', at - 1);
    if (before == std::string::npos) return rows;
    if (k == count) return rows.substr(before + 1);
    at = before;
  }
  return rows.substr(at == 0 ? 0 : at + 1);
}

// 150 changes of width in a row, 20 to 200 columns, a key after each, on
// terminals that cut their rows and on ones that reflow them, tall and short;
// after every third change the terminal answers where the cursor is before
// the next one, so that what the program draws on the answer meets that next
// change, and the other answers come after it: once the answers are in, the
// screen shows one clean copy of the prompt and the reply at the last width;
// on a terminal that reflows its rows, the rows scrolled off as well, which
// it reflows too.
void resizeStorm(bool reflow) {
  std::mt19937 random(150);
  for (const int height : {0, 2, 4, 6}) {
    SCOPED_TRACE(std::string(reflow ? "reflowed" : "cut") + ", height " + std::to_string(height));
    PtyOptions options = PtyOptions().withHeight(height);
    if (reflow) options.withReflow();
    PtyProgram program(options);
    ASSERT_TRUE(program.waitFor(kStartPrompt));
    std::string typed = "12345";
    program.type(typed);
    ASSERT_TRUE(program.waitFor(std::string(kStartPrompt) + " " + typed));
    int width = 80;
    for (int i = 0; i < 150; ++i) {
      width = std::uniform_int_distribution<int>(20, 200)(random);
      const int reports = program.screen().reportsAnswered();
      program.resize(width);
      const std::string key(1, static_cast<char>('0' + i % 10));
      program.type(key);
      typed += key;
      if (i % 3 == 0) {
        ASSERT_TRUE(program.waitUntil(
            [&program, reports] { return program.screen().reportsAnswered() > reports; }));
      }
    }
    const std::string expected =
        wrapped(std::string(kStartPrompt) + " " + typed + "\n", static_cast<std::size_t>(width));
    const std::size_t rows =
        static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n'));
    const std::size_t shown =
        height > 0 && !reflow ? std::min(rows, static_cast<std::size_t>(height)) : rows;
    const auto clean = [&] {
      const std::string screen = normalized(program.screen().text());
      return lastRows(screen, shown) == lastRows(expected, shown) &&
             ((height > 0 && !reflow) ||
              screen.find(std::string(kStartPrompt)) == screen.rfind(std::string(kStartPrompt)));
    };
    ASSERT_TRUE(program.waitUntil(clean)) << normalized(program.screen().text()) << "\nexpected\n"
                                          << expected;
    program.type("\r\x04");
    expectNormalEnd(program);
    const std::string taken = "cifre di N: " + std::to_string(typed.size());
    EXPECT_NE(program.screen().text().find(taken), std::string::npos);
  }
}

TEST(TerminalTest, AResizeStormLeavesOneCleanCopy) {
  resizeStorm(false);
}

TEST(TerminalTest, AResizeStormOnAReflowingTerminalLeavesOneCleanCopy) {
  resizeStorm(true);
}

// A reply taller than the screen (20 by 5) typed, edited at its start and
// taken: the screen shows the end of the reply as taken, as the terminal's
// scrolling leaves it, and the reply taken is the one edited.
TEST(TerminalTest, AReplyTallerThanTheScreen) {
  PtyProgram program(PtyOptions().withWidth(20).withHeight(5));
  ASSERT_TRUE(program.waitFor("iniziale N :"));
  std::string digits;
  for (int i = 0; i < 25; ++i) digits += "1234567890";
  program.type(digits);
  const std::string typed = wrapped(Transcript().startPrompt(digits).text(), 20);
  ASSERT_TRUE(program.waitUntil([&] {
    return program.screen().screenText() == lastRows(typed, 5);
  })) << program.screen().screenText();
  program.type(
      "\x01"
      "9\x05");
  const std::string edited = wrapped(Transcript().startPrompt("9" + digits).text(), 20);
  ASSERT_TRUE(program.waitUntil([&] {
    return program.screen().screenText() == lastRows(edited, 5);
  })) << program.screen().screenText();
  program.type("\r");
  ASSERT_TRUE(program.waitFor("cifre di N: 251"));
  ASSERT_TRUE(program.waitFor("le cifre di N devono\n essere < 250"));
  program.type("\x04");
  expectNormalEnd(program);
}

// A paste far beyond the 255 characters a reply holds rings the bell once;
// the 255 that the reply holds wrap over four rows behind the prompt.
TEST(TerminalTest, ALongPasteRingsOnce) {
  PtyProgram program;
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  // Stopped while the paste comes, the program finds all of it at once.
  kill(program.pid(), SIGSTOP);
  ASSERT_TRUE(program.waitUntilStopped());
  program.type(std::string(1000, '1'));
  ASSERT_TRUE(program.waitUntilQueued(1000));
  kill(program.pid(), SIGCONT);
  ASSERT_TRUE(program.waitFor(std::string(kStartPrompt) + " " + std::string(47, '1') + "\n" +
                              std::string(80, '1') + "\n" + std::string(80, '1') + "\n" +
                              std::string(48, '1')));
  program.type("\r");
  ASSERT_TRUE(program.waitFor("le cifre di N devono essere < 250\n" + std::string(kStartPrompt)));
  EXPECT_EQ(program.screen().bells(), 1);
  program.type("\x04");
  expectNormalEnd(program);

  Transcript expected;
  expected.banner().startPrompt(std::string(255, '1')).digitCount(255);
  expected.row("le cifre di N devono essere < 250").startPrompt("");
  EXPECT_EQ(normalized(program.screen().text()), normalized(expected.text()));
}

// Up and Down walk through the replies taken before in this run, Ctrl-W and
// Ctrl-K cut the line. Each reply is a start number below 2, which the
// dialogue refuses, so that the start prompt comes back for the next one. The
// output goes to a file, where the console writes every line as taken; the
// screen shows the replies alone, each as the editor left it.
TEST(TerminalTest, HistoryAndCuttingKeys) {
  struct Step {
    std::string keys;
    std::string taken;
  };
  const std::string kCtrlA = "\x01";  // Home, as the key reader takes it
  const std::vector<Step> steps = {
      {"uno", "uno"},
      {"due tre", "due tre"},
      {kUp, "due tre"},  // the newest; taken again, it is kept once
      {times(kUp, 2), "uno"},
      {"quattro" + kUp + kDown, "quattro"},  // Down past the newest: the line typed
      {"cin" + times(kUp, 2) + times(kDown, 2) + "que", "cinque"},
      {times(kUp, 4) + "!", "due tre!"},  // edited, and taken as edited
      {times(kUp, 5), "due tre"},         // the recalled one as it was
      {times(kUp, 9), "uno"},             // no further back than the oldest
      {"sei sette" + times(kLeft, 2) + kCtrlW, "sei te"},
      {"sei  " + kCtrlW + "x", "x"},
      {"otto nove" + kCtrlA + times(kRight, 4) + kCtrlK, "otto"},
      // Nothing after the end, nothing before the start.
      {"dieci" + kCtrlK + kCtrlA + kCtrlW, "dieci"},
  };
  const std::string prompt = std::string(kStartPrompt) + " ";
  PtyProgram program(PtyOptions().withOutput(Output::kFile));
  std::string output = Transcript().banner().text();
  std::string screen;
  for (const Step& step : steps) {
    ASSERT_TRUE(program.waitForOutput(output + prompt)) << step.taken << "\n"
                                                        << program.outputFile();
    program.type(step.keys + "\r");
    output += Transcript().startPrompt(step.taken).row(kBelowTwo).text();
    screen += step.taken + "\n";
  }
  ASSERT_TRUE(program.waitForOutput(output + prompt)) << program.outputFile();
  program.type("\x04");
  expectNormalEnd(program);
  EXPECT_EQ(program.outputFile(), output + prompt + "\n");
  EXPECT_EQ(normalized(program.screen().text()), normalized(screen));
}

// With the output in a file, the reply is edited on the terminal, which shows
// each reply once, alone on its row; the file reads as the screen would.
TEST(TerminalTest, WithTheOutputInAFileTheTerminalShowsTheRepliesAlone) {
  PtyProgram program(PtyOptions().withOutput(Output::kFile));
  Transcript output;
  output.banner();
  const std::string countPrompt = std::string(kCountPrompt) + " ";
  ASSERT_TRUE(program.waitForOutput(output.text() + std::string(kStartPrompt) + " "));
  program.type("10" + kLeft + "0\x1b[F\r");
  output.startPrompt("100").digitCount(3);
  ASSERT_TRUE(program.waitForOutput(output.text() + countPrompt));
  program.type("3\r");
  ASSERT_TRUE(program.waitFor("100\n3\n"));
  // The closing question's prompt is the last thing in the file before the
  // reply: its "? " behind a blank.
  ASSERT_TRUE(
      program.waitUntil([&program] { return program.outputFile().ends_with("Invio\n ? "); }));
  program.type("n\r");
  expectNormalEnd(program);
  EXPECT_EQ(testing::maskTime(program.outputFile()), sampleSession().text());
  EXPECT_EQ(normalized(program.screen().text()), "100\n3\nn\n");
}

// With the output on a pipe that tee copies onto the terminal, the reply is
// edited on the terminal and gives way at Enter to the copy from the output:
// the screen shows each reply once, as in a session without the pipe.
TEST(TerminalTest, ThroughTeeTheScreenShowsEachReplyOnce) {
  PtyProgram program(PtyOptions().withOutput(Output::kTee));
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  program.type("x100\x01\x1b[3~\r");
  ASSERT_TRUE(program.waitFor(kCountPrompt));
  program.type("3" + kLeft + kRight + "\r");
  ASSERT_TRUE(program.waitFor(kQuestionPrompt));
  program.type("n\r");
  expectNormalEnd(program);
  EXPECT_EQ(normalized(program.screen().text()), normalized(sampleSession().text()));
}

// Keys typed while a list runs are not echoed into its rows: they wait, and
// the editor shows and takes them at the next prompts.
TEST(TerminalTest, KeysTypedDuringAListWaitForTheNextPrompts) {
  PtyProgram program;
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  program.type("1000000000000\r");
  ASSERT_TRUE(program.waitFor(kCountPrompt));
  program.type("1000\r");
  const std::vector<std::string> primes =
      testing::successivePrimes(testing::tenPowerPlus(12, 0), 1000);
  ASSERT_TRUE(program.waitFor(" 1 )  p = " + primes[0]));
  // The list cannot end before the test reads on: its rows fill the
  // terminal's buffer well before the list is complete.
  program.type("s\r7\r1\r");
  ASSERT_TRUE(program.waitUntil([&program] { return questionsAsked(program) == 2; }));
  program.type("n\r");
  expectNormalEnd(program);

  Transcript expected;
  expected.banner().startPrompt("1000000000000").digitCount(13).countPrompt("1000").emptyRow();
  for (std::size_t i = 0; i < primes.size(); ++i) {
    expected.largeResult(static_cast<int>(i + 1), primes[i]);
  }
  expected.closing("#", "s").startPrompt("7").digitCount(1).countPrompt("1").emptyRow();
  expected.smallResult(1, 7).closing("#", "n");
  EXPECT_EQ(normalized(program.screen().text()), normalized(expected.text()));
}

// Ctrl-D on an empty line ends the program at once, with status 0; on a line
// that holds something it is ignored.
TEST(TerminalTest, CtrlDOnAnEmptyLineEndsTheProgram) {
  {
    PtyProgram program;
    ASSERT_TRUE(program.waitFor(kStartPrompt));
    program.type("\x04");
    expectNormalEnd(program);
    Transcript expected;
    expected.banner().startPrompt("");
    EXPECT_EQ(normalized(program.screen().text()), normalized(expected.text()));
  }
  {
    PtyProgram program;
    ASSERT_TRUE(program.waitFor(kStartPrompt));
    program.type("7\x04\r");
    ASSERT_TRUE(program.waitFor(kCountPrompt));
    program.type("\x04");
    expectNormalEnd(program);
    Transcript expected;
    expected.banner().startPrompt("7").digitCount(1).countPrompt("");
    EXPECT_EQ(normalized(program.screen().text()), normalized(expected.text()));
  }
}

// Ctrl-C at each prompt ends the program as SIGINT does (130 in a shell), with
// the terminal's settings put back, after a list too.
TEST(TerminalTest, CtrlCAtEachPromptEndsTheProgram) {
  const std::vector<std::pair<std::string, std::string_view>> prompts = {
      {"", kStartPrompt},
      {"100\r", kCountPrompt},
      {"100\r3\r", kQuestionPrompt},
      {"100\r3\rs\r", "Invio\n ? s\nintroduci il numero iniziale N :"},
      {"100\r3\rs\r200\r", "200\ncifre di N: 3\n\nquanti PRIMI a partire da N vuoi?"},
  };
  for (const auto& [replies, prompt] : prompts) {
    SCOPED_TRACE(std::string(prompt));
    PtyProgram program(PtyOptions().withJob(Job::kForeground));
    ASSERT_TRUE(program.waitFor(kStartPrompt));
    program.type(replies);
    ASSERT_TRUE(program.waitFor(prompt));
    ASSERT_TRUE(program.waitUntil(
        [&program] { return (program.settings().c_lflag & (ICANON | ECHO | ISIG)) == 0; }));
    program.type("1\x03");
    expectEndBySignal(program, SIGINT, "ctrl-c");
  }
}

// Ctrl-C, and SIGTERM or SIGHUP from outside, end the program at a prompt as
// the signal does, with the terminal's settings put back.
TEST(TerminalTest, SignalsAtAPromptPutTheTerminalBack) {
  struct Case {
    const char* name;
    bool byKey;
    int signalNumber;
  };
  const Case cases[] = {{"ctrl-c", true, SIGINT},
                        {"SIGTERM", false, SIGTERM},
                        {"SIGHUP", false, SIGHUP},
                        {"SIGINT from outside", false, SIGINT}};
  for (const Case& c : cases) {
    PtyProgram program;
    ASSERT_TRUE(program.waitFor(kStartPrompt)) << c.name;
    program.type("12");
    ASSERT_TRUE(program.waitFor(std::string(kStartPrompt) + " 12")) << c.name;
    ASSERT_FALSE(sameSettings(program.settings(), program.initialSettings())) << c.name;
    if (c.byKey) {
      program.type("\x03");
    } else {
      kill(program.pid(), c.signalNumber);
    }
    expectEndBySignal(program, c.signalNumber, c.name);
  }
}

// Ctrl-Z at a prompt puts the terminal back and stops the program; brought
// back, it takes raw mode again and draws the prompt and the reply anew on
// the row it is at, where the reply goes on.
TEST(TerminalTest, CtrlZAtAPromptStopsTheProgramUntilItIsContinued) {
  PtyProgram program(PtyOptions().withJob(Job::kForeground));
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  program.type("12");
  ASSERT_TRUE(program.waitFor(std::string(kStartPrompt) + " 12"));
  program.type("\x1a");
  ASSERT_TRUE(program.waitUntilStopped());
  EXPECT_TRUE(sameSettings(program.settings(), program.initialSettings()));
  kill(program.pid(), SIGCONT);  // as the shell's fg does, the terminal still the job's
  ASSERT_TRUE(program.waitFor(std::string(kStartPrompt) + " 12\n" + std::string(kStartPrompt)));
  ASSERT_TRUE(program.waitUntil(
      [&program] { return (program.settings().c_lflag & (ICANON | ECHO | ISIG)) == 0; }));
  program.type("3\r");
  ASSERT_TRUE(program.waitFor(kCountPrompt));
  program.type("\x04");
  expectNormalEnd(program);

  Transcript expected;
  expected.banner().startPrompt("12").startPrompt("123").digitCount(3).countPrompt("");
  EXPECT_EQ(normalized(program.screen().text()), normalized(expected.text()));
}

// A stop in the middle of a reply that runs over two rows, the cursor on its
// second: after Ctrl-Z the prompt and the reply are drawn once on the row
// reached and edited there; after a stop from outside (SIGSTOP), of which the
// screen shows nothing, they are drawn again in place. Nothing stale is left
// either way.
TEST(TerminalTest, AStopInALongReplyLeavesNothingStale) {
  const std::string digits = std::string(40, '1') + std::string(40, '2') + std::string(20, '3');
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "ctrl-z" : "SIGSTOP");
    PtyProgram program(PtyOptions().withJob(Job::kForeground));
    ASSERT_TRUE(program.waitFor(kStartPrompt));
    program.type(digits);
    Transcript typed;
    typed.banner().startPrompt(digits);
    const std::string shown = normalized(typed.text());
    ASSERT_TRUE(program.waitFor(shown.substr(0, shown.size() - 1)));
    if (byKey) {
      program.type("\x1a");
    } else {
      kill(program.pid(), SIGSTOP);
    }
    ASSERT_TRUE(program.waitUntilStopped());
    kill(program.pid(), SIGCONT);
    ASSERT_TRUE(program.waitUntil(
        [&program] { return (program.settings().c_lflag & (ICANON | ECHO | ISIG)) == 0; }));
    // Backspace, 4: the reply now ends in 4; Enter, then Ctrl-D at the count.
    program.type(
        "\x7f"
        "4\r");
    ASSERT_TRUE(program.waitFor(kCountPrompt));
    program.type("\x04");
    expectNormalEnd(program);

    const std::string taken = digits.substr(0, 99) + "4";
    Transcript expected;
    expected.banner();
    if (byKey) expected.startPrompt(digits);
    expected.startPrompt(taken).digitCount(100).countPrompt("");
    EXPECT_EQ(normalized(program.screen().text()), normalized(expected.text()));
  }
}

// During a list Ctrl-Z stops the program with the terminal put back and,
// continued, the list goes on with the terminal quiet again.
TEST(TerminalTest, CtrlZDuringAList) {
  PtyProgram program(PtyOptions().withJob(Job::kForeground));
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  program.type("1000000000000\r");
  ASSERT_TRUE(program.waitFor(kCountPrompt));
  program.type("1000\r");
  ASSERT_TRUE(program.waitFor(" 1 )  p = "));
  // The rows fill the terminal's buffer: the list is still running.
  EXPECT_EQ(program.settings().c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(program.settings().c_lflag & ISIG, 0u);
  program.type("\x1a");
  ASSERT_TRUE(program.waitUntilStopped());
  EXPECT_TRUE(sameSettings(program.settings(), program.initialSettings()));
  kill(program.pid(), SIGCONT);
  ASSERT_TRUE(program.waitUntil(
      [&program] { return (program.settings().c_lflag & (ICANON | ECHO)) == 0; }));
  ASSERT_TRUE(program.waitFor(kQuestionPrompt));
  program.type("n\r");
  expectNormalEnd(program);
}

// The rows of the result lines on the screen, from the first on.
int resultRowCount(const std::string& screen) {
  int count = 0;
  while (screen.find("\n " + std::to_string(count + 1) + " )  ") != std::string::npos) ++count;
  return count;
}

// Ctrl-C during a list stops it before its next row: the rows printed stay,
// "elenco interrotto", the time line and the closing question follow, and the
// program goes on. A second Ctrl-C before the list has stopped stops it once.
// The next list lists the primes GMP finds.
TEST(TerminalTest, CtrlCStopsTheListAndTheProgramGoesOn) {
  struct Case {
    const char* name;
    std::string start;  // as typed; the list starts at start + 1
    std::string keys;   // Ctrl-C once or twice
    std::string next;   // the start of the list after it
    bool large;
  };
  const Case cases[] = {
      {"small", "100000000000", "\x03", "1000", false},
      {"small, twice", "100000000000", "\x03\x03", "10000000000000000000", false},
      {"large", "1000000000000", "\x03", "100000000000000000000", true},
      {"large, twice", "1000000000000", "\x03\x03", "99", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram program(PtyOptions().withJob(Job::kForeground));
    ASSERT_TRUE(program.waitFor(kStartPrompt));
    program.type(c.start + "\r");
    ASSERT_TRUE(program.waitFor(kCountPrompt));
    program.type("1000000\r");
    ASSERT_TRUE(program.waitFor(" 1 )  "));
    // The rows fill the terminal's buffer: the list is still running.
    program.type(c.keys);
    ASSERT_TRUE(program.waitFor("\nelenco interrotto\n\ntempo di calcolo: "));
    ASSERT_TRUE(program.waitFor(kQuestionPrompt));
    EXPECT_TRUE(program.waitUntil(
        [&program] { return (program.settings().c_lflag & (ICANON | ECHO | ISIG)) == 0; }));
    program.type("s\r");
    ASSERT_TRUE(program.waitUntil([&program] {
      const std::string text = program.screen().text();
      return text.ends_with(std::string(kStartPrompt) + "\n") ||
             text.ends_with(std::string(kStartPrompt) + " \n");
    }));
    program.type(c.next + "\r3\r");
    ASSERT_TRUE(program.waitUntil([&program] { return questionsAsked(program) == 2; }));
    program.type("n\r");
    expectNormalEnd(program);

    const std::string screen = program.screen().text();
    const int rows = resultRowCount(screen);
    ASSERT_GE(rows, 1);
    Transcript expected;
    expected.banner().startPrompt(c.start).digitCount(static_cast<int>(c.start.size()));
    expected.countPrompt("1000000").emptyRow();
    const testing::Mpz first(c.start.substr(0, c.start.size() - 1) + "1");
    const std::vector<std::string> listed = testing::successivePrimes(first, rows);
    for (int i = 0; i < rows; ++i) {
      if (c.large) {
        expected.largeResult(i + 1, listed[static_cast<std::size_t>(i)]);
      } else {
        expected.smallResult(i + 1, std::stoll(listed[static_cast<std::size_t>(i)]));
      }
    }
    expected.row("elenco interrotto").closing("#", "s");
    expected.startPrompt(c.next).digitCount(static_cast<int>(c.next.size())).countPrompt("3");
    expected.emptyRow();
    const std::string nextAdjusted = c.next.substr(0, c.next.size() - 1) +
                                     (c.next.back() == '0' ? "1" : std::string(1, c.next.back()));
    const std::vector<std::string> next = testing::successivePrimes(testing::Mpz(nextAdjusted), 3);
    for (int i = 0; i < 3; ++i) {
      const std::string& p = next[static_cast<std::size_t>(i)];
      if (c.next.size() > 12) {
        expected.largeResult(i + 1, p);
      } else {
        expected.smallResult(i + 1, std::stoll(p));
      }
    }
    expected.closing("#", "n");
    EXPECT_EQ(normalized(screen), normalized(expected.text()));
  }
}

// Without a controlling terminal (as under setsid) the program still puts
// the terminal back, after the last answer and after Ctrl-C: `stty -g` reads
// as before it started.
TEST(TerminalTest, WithoutAControllingTerminalTheModesArePutBack) {
  for (const bool byCtrlC : {false, true}) {
    SCOPED_TRACE(byCtrlC ? "ctrl-c" : "enter");
    PtyProgram program(PtyOptions().withJob(Job::kNoControllingTerminal));
    ASSERT_FALSE(program.initialSttySettings().empty());
    ASSERT_TRUE(program.waitFor(kStartPrompt));
    ASSERT_TRUE(program.waitUntil(
        [&program] { return (program.settings().c_lflag & (ICANON | ECHO | ISIG)) == 0; }));
    EXPECT_NE(program.sttySettings(), program.initialSttySettings());
    if (byCtrlC) {
      program.type("12\x03");
      expectEndBySignal(program, SIGINT, "ctrl-c");
    } else {
      program.type("100\r3\r");
      ASSERT_TRUE(program.waitFor(kQuestionPrompt));
      program.type("n\r");
      expectNormalEnd(program);
    }
    EXPECT_EQ(program.sttySettings(), program.initialSttySettings());
  }
}

// Ctrl-Z at each prompt, then the shell's bg and fg: raw mode is back before
// the next key is read, and the prompt and the reply are drawn again; the keys
// after fg edit the reply at once, the terminal echoing none of them.
TEST(TerminalTest, AfterBgAndFgTheReplyIsEditedAgain) {
  struct Case {
    const char* name;
    std::string replies;      // up to the prompt
    std::string_view prompt;  // the prompt, as the screen shows it
    std::string before;       // typed before Ctrl-Z
    std::string after;        // typed after fg
    std::string shown;        // the reply then
  };
  const Case cases[] = {
      {"start", "", kStartPrompt, "12", "3" + kLeft + "4", "1243"},
      {"count", "1243\r", kCountPrompt, "1",
       "0" + kLeft +
           "\x7f"
           "2",
       "20"},
      {"question", "1243\r1\r", kQuestionPrompt, "x", "s" + kLeft + "\x7f", "s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram program(PtyOptions().withJob(Job::kForeground));
    ASSERT_TRUE(program.waitFor(kStartPrompt));
    program.type(c.replies);
    ASSERT_TRUE(program.waitFor(c.prompt));
    program.type(c.before);
    ASSERT_TRUE(program.waitFor(std::string(c.prompt) + " " + c.before));
    program.type("\x1a");
    ASSERT_TRUE(program.waitUntilStopped());
    EXPECT_EQ(program.sttySettings(), program.initialSttySettings());
    // In the background it stops again at once, before it touches the terminal.
    program.backgroundJob();
    ASSERT_TRUE(program.waitUntil([&program] { return program.unreadInput() == 0; }));
    ASSERT_TRUE(program.waitUntilStopped());
    EXPECT_EQ(program.sttySettings(), program.initialSttySettings());
    program.foregroundJob();
    ASSERT_TRUE(program.waitUntil(
        [&program] { return (program.settings().c_lflag & (ICANON | ECHO | ISIG)) == 0; }));
    program.type(c.after);
    // The prompt's own row, drawn again below the one left at the stop.
    const std::string row(c.prompt.substr(c.prompt.rfind('\n') + 1));
    const std::string redrawn = std::string(c.prompt) + " " + c.before + "\n" + row;
    ASSERT_TRUE(program.waitFor(redrawn + " " + c.shown + "\n"));
    EXPECT_EQ(program.screen().text().find("^["), std::string::npos);
    program.type("\r");
    // Taken as shown: the start number's digit count, the count's list, the
    // answer's next list.
    const std::string next = c.prompt == kStartPrompt   ? "cifre di N: 4"
                             : c.prompt == kCountPrompt ? " 20 )   1409"
                                                        : std::string(kStartPrompt);
    ASSERT_TRUE(program.waitFor(redrawn + " " + c.shown + "\n" +
                                (c.prompt == kCountPrompt ? "\n 1 )   1249" : next)));
    if (c.prompt == kCountPrompt) {
      ASSERT_TRUE(program.waitFor(next));
    }
    program.type("\x04");
    expectNormalEnd(program);
  }
}

// A cursor report asked for after a change of width and answered only after
// Enter, typed keys before it or after it: the report is taken, the keys go to
// the next prompts, and nothing is left in the terminal for the shell.
TEST(TerminalTest, ALateCursorReportIsTakenBeforeTheProgramGoesOn) {
  struct Case {
    const char* name;
    std::string before;  // typed, then the report
    std::string after;   // typed after the report
  };
  const Case cases[] = {
      {"the report after Enter", "100\r", "3\rn\r"},
      {"keys between", "100\r3\r", "n\r"},
      {"all keys before", "100\r3\rn\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram program(PtyOptions().withReportsHeld().withReflow());
    ASSERT_TRUE(program.waitFor(kStartPrompt));
    const int reports = program.screen().reportsAnswered();
    program.resize(60);
    ASSERT_TRUE(program.waitUntil(
        [&program, reports] { return program.screen().reportsAnswered() > reports; }));
    program.type(c.before + program.takeHeldReplies() + c.after);
    expectNormalEnd(program);
    EXPECT_EQ(program.unreadInput(), 0);
    EXPECT_EQ(normalized(program.screen().text()), wrapped(sampleSession().text(), 60));
  }
  // At the closing question, the last reply of the run.
  PtyProgram program(PtyOptions().withReportsHeld().withReflow());
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  program.type("100\r3\r");
  ASSERT_TRUE(program.waitFor(kQuestionPrompt));
  const int reports = program.screen().reportsAnswered();
  program.resize(60);
  ASSERT_TRUE(program.waitUntil(
      [&program, reports] { return program.screen().reportsAnswered() > reports; }));
  program.type("n\r" + program.takeHeldReplies());
  expectNormalEnd(program);
  EXPECT_EQ(program.unreadInput(), 0);
  EXPECT_EQ(normalized(program.screen().text()), wrapped(sampleSession().text(), 60));
}

// A lone Esc is ignored and the key after it taken; a pasted window title
// sequence is read whole and leaves nothing in the reply.
TEST(TerminalTest, EscapeAndPastedSequencesLeaveTheReplyAlone) {
  PtyProgram program;
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  program.type(
      "1\x1b"
      "00\x1b]0;title\x07\r");
  ASSERT_TRUE(program.waitFor(kCountPrompt));
  program.type(
      "\x1b"
      "3\x1bP1$r\x1b\\\x1b_Gi=1\x1b\\\r");
  ASSERT_TRUE(program.waitFor(kQuestionPrompt));
  program.type("\x1bOn\x1b\r");
  expectNormalEnd(program);
  // ESC O n is a key of its own (the keypad's point), which edits nothing.
  EXPECT_EQ(normalized(program.screen().text()), normalized(Transcript()
                                                                .banner()
                                                                .startPrompt("100")
                                                                .digitCount(3)
                                                                .countPrompt("3")
                                                                .emptyRow()
                                                                .smallResult(1, 101)
                                                                .smallResult(2, 103)
                                                                .smallResult(3, 107)
                                                                .closing("#", "")
                                                                .text()));
}

// A paste of a megabyte, far beyond the 255 characters a reply holds, rings
// the bell once however the terminal cuts it into reads.
TEST(TerminalTest, AMegabytePasteRingsOnce) {
  PtyProgram program;
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  program.type(std::string(1 << 20, '1') + "\r");
  ASSERT_TRUE(program.waitFor("le cifre di N devono essere < 250\n" + std::string(kStartPrompt)));
  EXPECT_EQ(program.screen().bells(), 1);
  program.type("\x04");
  expectNormalEnd(program);
}

// Waits until the screen's last row is `prompt`, nothing typed behind it yet.
bool waitForPromptAtEnd(PtyProgram& program, std::string_view prompt) {
  return program.waitUntil([&program, prompt] {
    const std::string text = program.screen().text();
    return text.ends_with("\n" + std::string(prompt) + "\n");
  });
}

// Up at each prompt recalls the replies of that prompt alone, the newest
// first, empty replies and repeats of the one before not kept; the closing
// question recalls none.
TEST(TerminalTest, EachPromptRecallsItsOwnReplies) {
  struct Reply {
    std::string_view prompt;
    std::string keys;
    std::string taken;
  };
  const std::string_view question = " ?";
  const std::vector<Reply> replies = {
      {kStartPrompt, "100", "100"},
      {kCountPrompt, "2", "2"},
      {question, "s", "s"},
      {kStartPrompt, "", ""},  // refused, and not kept
      {kStartPrompt, "300", "300"},
      {kCountPrompt, "", ""},    // refused, and not kept
      {kCountPrompt, "2", "2"},  // the same as the one before: kept once
      {question, kUp + "s", "s"},
      {kStartPrompt, times(kUp, 2), "100"},
      {kCountPrompt, "1", "1"},
      {question, "s", "s"},
      {kStartPrompt, times(kUp, 2), "300"},  // 100 is the newest now
      {kCountPrompt, times(kUp, 3), "2"},    // no further back than the oldest
      {question, kUp, ""},
  };
  PtyProgram program;
  for (const Reply& r : replies) {
    ASSERT_TRUE(waitForPromptAtEnd(program, r.prompt)) << r.taken << "\n"
                                                       << program.screen().text();
    program.type(r.keys + "\r");
  }
  expectNormalEnd(program);

  Transcript expected;
  expected.banner();
  for (std::size_t i = 0; i < replies.size(); ++i) {
    const Reply& r = replies[i];
    if (r.prompt == kStartPrompt) {
      expected.startPrompt(r.taken);
      if (r.taken.empty()) {
        expected.row(kBelowTwo);
      } else {
        expected.digitCount(static_cast<int>(r.taken.size()));
      }
    } else if (r.prompt == kCountPrompt) {
      expected.countPrompt(r.taken);
      if (r.taken.empty()) {
        expected.row("devi introdurre un valore maggiore di zero");
        continue;
      }
      expected.emptyRow();
      std::string start;
      for (std::size_t j = i; j-- > 0;) {
        if (replies[j].prompt == kStartPrompt && !replies[j].taken.empty()) {
          start = replies[j].taken;
          break;
        }
      }
      start.back() = '1';
      const std::vector<std::string> primes =
          testing::successivePrimes(testing::Mpz(start), std::stoi(r.taken));
      for (std::size_t k = 0; k < primes.size(); ++k) {
        expected.smallResult(static_cast<int>(k + 1), std::stoll(primes[k]));
      }
    } else {
      expected.closing("#", r.taken);
    }
  }
  EXPECT_EQ(normalized(program.screen().text()), normalized(expected.text()));
}

// A copy started in the background shows what it writes until its first
// prompt, where taking the terminal stops it; a signal that ends it then ends
// it (the shell's kill sends SIGCONT after it), and the terminal, which
// belongs to the shell, is left as it is.
TEST(TerminalTest, ABackgroundCopyEndsOnSignalsWithoutTouchingTheTerminal) {
  struct Case {
    const char* name;
    int signalNumber;
  };
  for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}, Case{"SIGHUP", SIGHUP}}) {
    PtyProgram program(PtyOptions().withJob(Job::kBackground));
    ASSERT_TRUE(program.waitUntilStopped()) << c.name;
    ASSERT_TRUE(program.waitFor("maggiore di 2\n")) << c.name;
    kill(program.pid(), c.signalNumber);
    kill(program.pid(), SIGCONT);
    expectEndBySignal(program, c.signalNumber, c.name);
  }
}

// Replies typed before the program has started, two lines at once, answer the
// prompts in turn; nothing typed ahead is lost when the modes change.
TEST(TerminalTest, LinesTypedAheadAreKept) {
  PtyProgram program(PtyOptions().withTypedAhead("100\r3\r"));
  ASSERT_TRUE(program.waitFor(kQuestionPrompt));
  program.type("n\r");
  expectNormalEnd(program);
  // The program's screen clearing wipes the terminal's echo of what was typed
  // ahead.
  EXPECT_EQ(normalized(program.screen().text()), normalized(sampleSession().text()));
}

// With SIGHUP ignored, as under nohup, a terminal closed in the middle of a
// list ends the program: the rows, or between two distant rows a look at the
// screen, fail with EIO, and the program ends with status 1 instead of
// computing on for a screen that is gone.
TEST(TerminalTest, AClosedTerminalEndsTheList) {
  const std::string largePrime = testing::successivePrimes(testing::tenPowerPlus(249, 0), 1)[0];
  for (const std::string& start : {std::string("1000000000000"), largePrime}) {
    SCOPED_TRACE(start.size());
    PtyProgram program(PtyOptions().withHangUpIgnored());
    ASSERT_TRUE(program.waitFor(kStartPrompt));
    program.type(start + "\r");
    ASSERT_TRUE(program.waitFor(kCountPrompt));
    program.type("100000\r");
    ASSERT_TRUE(program.waitFor(" 1 )  p ="));
    program.hangUp();
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 1);
  }
}

}  // namespace
}  // namespace primi
