// The built program on a pseudo-terminal: the line editor as a user meets it,
// the screen read back through a model terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "support/terminal_screen.hpp"
#include "support/transcript.hpp"

namespace primi {
namespace {

using testing::TerminalScreen;
using testing::Transcript;

// Only reached when something is wrong: every wait ends as soon as what it
// waits for has happened.
constexpr auto kLimit = std::chrono::seconds(30);

constexpr std::string_view kStartPrompt = "introduci il numero iniziale N :";
constexpr std::string_view kCountPrompt = "quanti PRIMI a partire da N vuoi?";
// The closing question's prompt, below its second row. What is typed before a
// prompt is up meets the terminal in its normal mode, which echoes it.
constexpr std::string_view kQuestionPrompt = "se vuoi uscire devi premere solo il tasto Invio\n ?";

const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";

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

// The program on the slave side of a fresh pseudo-terminal `width` columns
// wide.
class PtyProgram {
 public:
  // `typedAhead` is typed, and its echo has come back, before the program
  // starts.
  explicit PtyProgram(std::string_view typedAhead = "", int width = 80) : screen_(width) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(width), size.ws_row = 24;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    tcgetattr(master_, &initial_);
    if (!typedAhead.empty()) {
      type(typedAhead);
      std::string echo(typedAhead);
      for (char& c : echo) c = c == '\r' ? '\n' : c;
      EXPECT_TRUE(waitFor(echo)) << "no echo";
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) != 0) _exit(126);
      // As an interactive shell starts it, whatever the test runner ignores
      // or blocks.
      for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(signalNumber, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execl(PRIMI_BINARY, PRIMI_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(slave);
    if (pid_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  }

  ~PtyProgram() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  void type(std::string_view keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads the program's output until the screen shows `text`.
  bool waitFor(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (screen_.text().find(text) == std::string::npos) {
      if (!readSome(deadline)) return false;
    }
    return true;
  }

  // Reads the output to its end and waits for the program to end; gives its
  // wait status, or nothing when it is still running at the limit.
  std::optional<int> waitForEnd() {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (readSome(deadline)) {
    }
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
      } else {
        usleep(5000);
      }
    }
    return status_;
  }

  termios settings() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }
  const termios& initialSettings() const { return initial_; }
  const TerminalScreen& screen() const { return screen_; }
  pid_t pid() const { return pid_; }

 private:
  // One read of the output; false at its end (the slave closed) or at the
  // deadline.
  bool readSome(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{master_, POLLIN, 0};
      const int got = poll(&ready, 1, static_cast<int>(left.count()));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      char chunk[4096];
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // EIO once the program has closed the terminal
      screen_.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
      return true;
    }
  }

  int master_ = -1;
  pid_t pid_ = -1;
  termios initial_{};
  TerminalScreen screen_;
  std::optional<int> status_;
};

void expectNormalEnd(PtyProgram& program) {
  const std::optional<int> status = program.waitForEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << program.screen().text();
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(sameSettings(program.settings(), program.initialSettings()));
  EXPECT_TRUE(program.screen().unknownSequences().empty());
}

// The reply is edited with every kind of key, and the screen ends up exactly
// as the same session through a pipe shows it.
// The screen of the replies 100, 3 and n, the time masked.
Transcript sampleSession() {
  Transcript expected;
  expected.banner().startPrompt("100").digitCount(3).countPrompt("3").emptyRow();
  expected.smallResult(1, 101).smallResult(2, 103).smallResult(3, 107).closing("#", "n");
  return expected;
}

TEST(TerminalTest, EditedRepliesShowAsTyped) {
  PtyProgram program;
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  // The prompt is up while the line is read in raw mode.
  EXPECT_EQ(program.settings().c_lflag & (ICANON | ECHO), 0u);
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

  const Transcript expected = sampleSession();
  EXPECT_EQ(normalized(program.screen().text()), normalized(expected.text()));
  EXPECT_EQ(program.screen().bells(), 0);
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

// On a terminal narrower than the console's 80 columns, the reply wraps where
// the terminal does, and an edit across the wrap shows right.
TEST(TerminalTest, RepliesWrapAtTheTerminalsWidth) {
  PtyProgram program("", 40);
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

// The 256th character is refused with a bell; the 255 that the reply holds
// wrap over four rows behind the prompt.
TEST(TerminalTest, TheLineStopsAt255Characters) {
  PtyProgram program;
  ASSERT_TRUE(program.waitFor(kStartPrompt));
  program.type(std::string(256, '1') + "\r");
  ASSERT_TRUE(program.waitFor("le cifre di N devono essere < 250\n" + std::string(kStartPrompt)));
  EXPECT_EQ(program.screen().bells(), 1);
  program.type("\x04");
  expectNormalEnd(program);

  Transcript expected;
  expected.banner().startPrompt(std::string(255, '1')).digitCount(255);
  expected.row("le cifre di N devono essere < 250").startPrompt("");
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
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status.has_value()) << c.name << ": still running\n" << program.screen().text();
    EXPECT_TRUE(WIFSIGNALED(*status)) << c.name << ": " << *status;
    EXPECT_EQ(WTERMSIG(*status), c.signalNumber) << c.name;
    EXPECT_TRUE(sameSettings(program.settings(), program.initialSettings())) << c.name;
  }
}

// Replies typed before the program has started, two lines at once, answer the
// prompts in turn; nothing typed ahead is lost when the modes change.
TEST(TerminalTest, LinesTypedAheadAreKept) {
  PtyProgram program("100\r3\r");
  ASSERT_TRUE(program.waitFor(kQuestionPrompt));
  program.type("n\r");
  expectNormalEnd(program);

  const Transcript expected = sampleSession();
  // The program's screen clearing wipes the terminal's echo of what was typed
  // ahead.
  EXPECT_EQ(normalized(program.screen().text()), normalized(expected.text()));
}

}  // namespace
}  // namespace primi
