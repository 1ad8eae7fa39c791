// The console's outside world in the running program: the standard output as
// the screen, the replies from a terminal or a pipe, and the local clock.
#pragma once

#include <array>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace primi {

// A file descriptor as the screen: code page 437 written as UTF-8, buffered.
// On a terminal the buffer goes out at the end of every row, so that a long
// search shows its lines as they come; otherwise when it is full. It also goes
// out before every read (the readers call flush) and at the end. Whole rows
// already in UTF-8 (writeRows) go in as they are, and a run of them longer
// than the buffer goes out straight from the caller's storage, in one write
// after what was waiting.
//
// A write that fails for good (anything but EINTR and EAGAIN: ENOSPC, EIO,
// EPIPE with SIGPIPE ignored, EBADF) loses the screen: flush and write throw
// ScreenLost, then and at every later call, and nothing more is written.
class StandardOutput : public ScreenOutput {
 public:
  // `ownsFd`: the descriptor is closed with the object.
  explicit StandardOutput(int fd, bool ownsFd = false);
  // Writes what is left, a failure unreported: the program's end flushes
  // first.
  ~StandardOutput() override;
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  void write(std::string_view text) override;
  void writeRows(std::string_view utf8Rows) override;
  // ESC [ H ESC [ 2 J (home, erase the screen) on a terminal; nothing
  // elsewhere, since a file or a pipe has no screen to clear.
  void clearScreen() override;
  // A hung-up terminal, a pipe without a reader or a closed descriptor, seen
  // by poll: what is waiting is written, which fails as it must; when nothing
  // is, the failure a write would give (EIO, EPIPE after raising SIGPIPE as
  // such a write does, EBADF).
  void probe() override;

  // Bytes for the terminal as they are: UTF-8 and control sequences.
  void writeRaw(std::string_view bytes);
  void flush();

  int fd() const { return fd_; }
  bool isTerminal() const { return isTerminal_; }
  // A pipe or a socket, whose reader may show what it takes (tee).
  bool isPipe() const { return isPipe_; }

 private:
  // Writes the buffer out; gives the errno of a failure for good, 0 when all
  // went out.
  int writeOut();
  // Writes bytes[0..size-1] out; the same result.
  int writeBytes(std::string_view bytes);

  int fd_;
  bool ownsFd_;
  bool isTerminal_;
  bool isPipe_;
  int error_ = 0;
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
  clockid_t clock_ = CLOCK_REALTIME;
  std::time_t second_ = -1;  // the system clock's last whole second
  double secondOfDay_ = 0;   // its local time, hours * 3600 + minutes * 60 + seconds
  long hundredth_ = -1;      // the last reading's hundredths within second_
  double reading_ = 0;       // the last reading
};

// Replies from a file descriptor that is not driven by the line editor (a
// pipe, a file, a terminal in its own line mode). A line runs up to "\n" or to
// the end of input; it is decoded from UTF-8 into code page 437, its carriage
// returns are dropped (the one before the "\n" of a CR LF line end among them),
// and so are its characters beyond the 255th. Every other control byte (NUL,
// ESC, DEL, ...) stays in the reply as a character of it: a reply that holds
// one is not the number or the text it would be without it. It is handed over
// unechoed. Nothing behind the last line taken is consumed from a shared
// input: a pipe or a terminal is read a byte at a time, a regular file a block
// at a time with the rest sought back.
class PipeInput : public LineInput {
 public:
  // `output`, when given, is flushed before every line is read.
  explicit PipeInput(int fd, StandardOutput* output = nullptr);

  // Gives nothing at the end of input and at every call after it, without
  // reading again. Reads nothing past the line's end: whoever reads the input
  // next finds the rest of it.
  std::optional<InputLine> readLine(std::string_view row, int history) override;

 private:
  // The next byte of the input; false at its end or on a read error.
  bool nextByte(unsigned char& byte);

  int fd_;
  StandardOutput* output_;
  bool ended_ = false;
  // From a regular file the input is read a block at a time, and what is
  // left of the block after a line goes back by a seek; elsewhere (a pipe, a
  // terminal) it is read a byte at a time. block_[next_..filled_-1] are read
  // and not yet taken.
  bool regularFile_ = false;
  std::array<unsigned char, 512> block_;
  int next_ = 0;
  int filled_ = 0;
};

// The program's console on the standard input and output. With the standard
// input on a terminal, replies go through the line editor, which draws on the
// output when that is the terminal and on the keyboard's terminal itself
// otherwise (the standard input's descriptor, or /dev/tty), while the console
// writes the replies into the output; any other input is read line by line,
// the console writing the replies into the output. The terminal is put back
// on every way out.
class SystemConsole {
 public:
  SystemConsole();
  SystemConsole(const SystemConsole&) = delete;
  SystemConsole& operator=(const SystemConsole&) = delete;

  Console& console() { return console_; }

  // The last rows out; throws ScreenLost when they cannot go.
  void flush() { output_.flush(); }

 private:
  StandardOutput output_;
  std::unique_ptr<StandardOutput> keyboardScreen_;
  SystemClock clock_;
  std::unique_ptr<LineInput> input_;
  Console console_;
};

}  // namespace primi
