// The console's outside world in the running program: the standard output as
// the screen, the replies from a terminal or a pipe, and the local clock.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dialogue/console.hpp"

namespace primi {

// A file descriptor as the screen: code page 437 written as UTF-8, buffered.
// On a terminal the buffer goes out at the end of every row, so that a long
// search shows its lines as they come; otherwise when it is full. It also goes
// out before every read (the readers call flush) and at the end.
class StandardOutput : public ScreenOutput {
 public:
  explicit StandardOutput(int fd);
  ~StandardOutput() override;
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  void write(std::string_view text) override;
  // ESC [ H ESC [ 2 J (home, erase the screen) on a terminal; nothing
  // elsewhere, since a file or a pipe has no screen to clear.
  void clearScreen() override;

  // Bytes for the terminal as they are: UTF-8 and control sequences.
  void writeRaw(std::string_view bytes);
  void flush();

  int fd() const { return fd_; }
  bool isTerminal() const { return isTerminal_; }

 private:
  int fd_;
  bool isTerminal_;
  std::string buffer_;
};

// The local time of day: hours * 3600 + minutes * 60 + seconds + hundredths /
// 100, the hundredths cut from the system clock. The local time changes only
// from one whole second to the next, so it is worked out once per second.
class SystemClock : public Clock {
 public:
  SystemClock();
  double timeOfDay() override;

 private:
  std::time_t second_ = -1;  // the system clock's last whole second
  double secondOfDay_ = 0;   // its local time, hours * 3600 + minutes * 60 + seconds
};

// Replies from a file descriptor that is not driven by the line editor (a
// pipe, a file, a terminal in its own line mode). A line runs up to "\n" or to
// the end of input; it is decoded from UTF-8 into code page 437, its control
// characters but tab are dropped (a carriage return before the "\n" too), and
// so are its characters beyond the 255th. It is handed over unechoed. Bytes
// are read one at a time, so that nothing behind the last line taken is
// consumed from a shared input.
class PipeInput : public LineInput {
 public:
  // `output`, when given, is flushed before every line is read.
  explicit PipeInput(int fd, StandardOutput* output = nullptr);

  // Gives nothing at the end of input and at every call after it, without
  // reading again.
  std::optional<InputLine> readLine(int column) override;

 private:
  int fd_;
  StandardOutput* output_;
  bool ended_ = false;
};

// The program's console on the standard input and output. With both on a
// terminal, replies go through the line editor in raw mode; otherwise the
// standard input is read line by line and the console echoes the replies into
// the output. The terminal is put back on every way out.
class SystemConsole {
 public:
  SystemConsole();
  ~SystemConsole();
  SystemConsole(const SystemConsole&) = delete;
  SystemConsole& operator=(const SystemConsole&) = delete;

  Console& console() { return console_; }

 private:
  StandardOutput output_;
  SystemClock clock_;
  std::unique_ptr<LineInput> input_;
  Console console_;
};

}  // namespace primi
