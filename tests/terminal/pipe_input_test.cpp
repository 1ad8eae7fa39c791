#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/terminal.hpp"

namespace primi {
namespace {

// A pipe whose read end the reader takes; the write end is closed once the
// input is written.
class FedPipe {
 public:
  explicit FedPipe(const std::string& input) {
    EXPECT_EQ(pipe(fds_), 0);
    EXPECT_LT(input.size(), 65536u);  // fits the pipe's buffer, so no writer thread is needed
    EXPECT_EQ(write(fds_[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fds_[1]);
  }
  ~FedPipe() { close(fds_[0]); }
  int readEnd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

// Every line the reader gives until the end of input, and checks that the end
// is given again on the next calls.
std::vector<std::string> readAll(PipeInput& input) {
  std::vector<std::string> lines;
  for (;;) {
    const std::optional<InputLine> line = input.readLine("", kNoHistory);
    if (!line) break;
    EXPECT_FALSE(line->echoed);
    lines.push_back(line->text);
  }
  for (int again = 0; again < 3; ++again) EXPECT_FALSE(input.readLine("", kNoHistory).has_value());
  return lines;
}

struct PipeCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;  // code page 437
};

std::vector<PipeCase> pipeCases() {
  const std::string longLine(300, '7');
  return {
      {"three replies", "100\n3\nn\n", {"100", "3", "n"}},
      {"no input at all", "", {}},
      {"an empty line", "\n", {""}},
      {"empty lines between", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"a last line without newline", "100\n3", {"100", "3"}},
      {"carriage return line ends", "100\r\n3\r\n", {"100", "3"}},
      {"a carriage return inside the line", "1\r00\n", {"100"}},
      {"control characters are kept",
       "a\x01"
       "b\x1b[Dc\x7f\x08\x1f\n",
       {"a\x01"
        "b\x1b[Dc\x7f\x08\x1f"}},
      {"tab is kept", "\ta\tb \n", {"\ta\tb "}},
      {"a NUL byte is kept",
       std::string("1\0"
                   "2\n",
                   4),
       {std::string("1\0"
                    "2",
                    3)}},
      {"the 255 cap", longLine + "\nnext\n", {std::string(255, '7'), "next"}},
      {"controls count toward the cap",
       std::string(10, '\x01') + std::string(260, 'a') + "\n",
       {std::string(10, '\x01') + std::string(245, 'a')}},
      {"carriage returns do not count",
       std::string(10, '\r') + std::string(260, 'a') + "\n",
       {std::string(255, 'a')}},
      {"e grave", "perch\xc3\xa8\n", {"perch\x8a"}},
      {"a character missing from the page", "5\xe2\x82\xac\n", {"5?"}},
      {"a byte that is not UTF-8",
       "a\xff"
       "b\n",
       {"a?b"}},
      {"an overlong line feed stays out",
       "a\xc0\x8a"
       "b\n",
       {"a??b"}},
      {"a character cut by the newline", "a\xc3\nb\n", {"a?", "b"}},
      {"a character cut by the end of input", "ab\xe2\x82", {"ab??"}},
      {"characters count once toward the cap",
       std::string(254, 'a') + "\xc3\xa8\xc3\xa8\n",
       {std::string(254, 'a') + "\x8a"}},
      {"lines longer than a block",
       std::string(700, 'x') + "\n" + std::string(1100, '\x01') + "y\nz",
       {std::string(255, 'x'), std::string(255, '\x01'), "z"}},
  };
}

TEST(PipeInputTest, LinesAreTakenAsTheyCome) {
  for (const PipeCase& c : pipeCases()) {
    FedPipe pipe(c.input);
    PipeInput input(pipe.readEnd());
    EXPECT_EQ(readAll(input), c.lines) << c.name;
  }
}

// From a regular file the same lines, read a block at a time: after each line
// the file's offset is just past its newline, where a reader of one byte at a
// time would leave it for whoever reads next.
TEST(PipeInputTest, FromAFileTheOffsetStaysAtTheLinesEnd) {
  for (const PipeCase& c : pipeCases()) {
    SCOPED_TRACE(c.name);
    char path[] = "/tmp/primi-pipe-input-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(write(fd, c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    PipeInput input(fd);
    std::vector<std::string> lines;
    std::size_t end = 0;
    while (const std::optional<InputLine> line = input.readLine("", kNoHistory)) {
      lines.push_back(line->text);
      const std::size_t newline = c.input.find('\n', end);
      end = newline == std::string::npos ? c.input.size() : newline + 1;
      EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(end)) << "line " << lines.size();
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_FALSE(input.readLine("", kNoHistory).has_value());
    close(fd);
  }
}

TEST(PipeInputTest, TheOutputIsFlushedBeforeALineIsRead) {
  int screen[2];
  ASSERT_EQ(pipe(screen), 0);
  FedPipe replies("100\n");
  {
    StandardOutput output(screen[1]);
    PipeInput input(replies.readEnd(), &output);
    output.write("introduci il numero iniziale N : ");
    pollfd ready{screen[0], POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 0), 0);  // still in the buffer
    ASSERT_TRUE(input.readLine("introduci il numero iniziale N : ", kNoHistory).has_value());
    char got[64] = {};
    EXPECT_EQ(read(screen[0], got, sizeof got), 33);
    EXPECT_EQ(std::string(got), "introduci il numero iniziale N : ");
  }
  close(screen[0]);
  close(screen[1]);
}

// On a terminal in its own line mode, Ctrl-D on an empty line reads as the end
// of input; the reader asks no further even though more lines follow.
TEST(PipeInputTest, AfterTheEndNothingMoreIsRead) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string typed =
      "100\n\x04"
      "3\n";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  {
    PipeInput input(slave);
    const std::optional<InputLine> first = input.readLine("", kNoHistory);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->text, "100");
    EXPECT_FALSE(input.readLine("", kNoHistory).has_value());
    EXPECT_FALSE(input.readLine("", kNoHistory).has_value());
  }
  // The line after the end is still there for whoever reads next.
  const int flags = fcntl(slave, F_GETFL);
  fcntl(slave, F_SETFL, flags | O_NONBLOCK);
  char rest[16] = {};
  EXPECT_EQ(read(slave, rest, sizeof rest), 2);
  EXPECT_EQ(std::string(rest), "3\n");
  close(slave);
  close(master);
}

}  // namespace
}  // namespace primi
