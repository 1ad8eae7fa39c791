#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "terminal/terminal.hpp"

namespace primi {
namespace {

// What can be read from fd: at least `expected` bytes, for which it waits
// up to 30 s (a terminal hands its master what the slave was given in its
// own time), then whatever follows within a tenth of a second.
std::string drain(int fd, std::size_t expected = 0) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    int wait = 100;
    if (got.size() < expected) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      wait = static_cast<int>(left.count());
    }
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, wait) != 1 || (ready.revents & POLLIN) == 0) break;
    char chunk[256];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(StandardOutputTest, OnAPipeTextIsUtf8BufferedAndScreenClearingIsNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    StandardOutput output(fds[1]);
    EXPECT_FALSE(output.isTerminal());
    output.clearScreen();
    output.write(" 1 )   101  \x8a PRIMO\n");
    EXPECT_EQ(drain(fds[0]), "");  // rows are not flushed one by one into a pipe
    output.write("perch\x8a ");
  }
  const std::string written = " 1 )   101  \xc3\xa8 PRIMO\nperch\xc3\xa8 ";
  EXPECT_EQ(drain(fds[0], written.size()), written);
  close(fds[0]);
  close(fds[1]);
}

TEST(StandardOutputTest, OnATerminalRowsGoOutAtOnceAndTheScreenIsCleared) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  {
    StandardOutput output(slave);
    EXPECT_TRUE(output.isTerminal());
    output.clearScreen();
    output.write("cifre di N: 3 ");
    EXPECT_EQ(drain(master), "");
    output.write("\n");
    const std::string row =
        "\x1b[H\x1b[2J"
        "cifre di N: 3 \r\n";  // the driver adds the CR
    EXPECT_EQ(drain(master, row.size()), row);
    output.write("\x8a");
  }
  EXPECT_EQ(drain(master, 2), "\xc3\xa8");
  close(slave);
  close(master);
}

// Rows already in UTF-8 join the buffer as they are; a run too long for it
// goes out at once, after what was waiting.
TEST(StandardOutputTest, OnAPipeWholeRowsAreBufferedAndLongRunsGoOutAtOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string rows;
  for (int count = 1; rows.size() < 20000; ++count) {
    rows += " " + std::to_string(count) + " )   1000000000039  \xc3\xa8 PRIMO\n";
  }
  {
    StandardOutput output(fds[1]);
    output.write("cifre di N: 13 ");
    output.writeRows(" 1 )   101  \xc3\xa8 PRIMO\n");
    EXPECT_EQ(drain(fds[0]), "");
    output.writeRows(rows);
    const std::string written = "cifre di N: 13  1 )   101  \xc3\xa8 PRIMO\n" + rows;
    EXPECT_EQ(drain(fds[0], written.size()), written);
    output.writeRows(" 2 )   103  \xc3\xa8 PRIMO\n");
    output.write("\x8a");
    EXPECT_EQ(drain(fds[0]), "");
  }
  const std::string rest = " 2 )   103  \xc3\xa8 PRIMO\n\xc3\xa8";
  EXPECT_EQ(drain(fds[0], rest.size()), rest);
  close(fds[0]);
  close(fds[1]);
}

TEST(StandardOutputTest, OnATerminalWholeRowsGoOutAtOnce) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  {
    StandardOutput output(slave);
    output.writeRows(" 1 )   101  \xc3\xa8 PRIMO\n 2 )   103  \xc3\xa8 PRIMO\n");
    const std::string shown = " 1 )   101  \xc3\xa8 PRIMO\r\n 2 )   103  \xc3\xa8 PRIMO\r\n";
    EXPECT_EQ(drain(master, shown.size()), shown);
  }
  close(slave);
  close(master);
}

TEST(SystemClockTest, ReadsSecondsSinceMidnightInHundredths) {
  SystemClock clock;
  for (int i = 0; i < 5; ++i) {
    const double reading = clock.timeOfDay();
    EXPECT_GE(reading, 0.0);
    EXPECT_LT(reading, 86401.0);  // a leap second may show as second 60
    const double hundredths = reading * 100;
    EXPECT_NEAR(hundredths, std::round(hundredths), 1e-6) << reading;
    usleep(3000);
  }
}

}  // namespace
}  // namespace primi
