#include "terminal/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "console/code_page.hpp"
#include "console/utf8_decoder.hpp"
#include "terminal/line_editor.hpp"

namespace primi {
namespace {

constexpr std::size_t kOutputBufferSize = 8192;

// Waits until fd can be read or written again after EAGAIN (a descriptor left
// non-blocking by whoever started the program).
void awaitReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  poll(&ready, 1, -1);
}

}  // namespace

StandardOutput::StandardOutput(int fd, bool ownsFd)
    : fd_(fd), ownsFd_(ownsFd), isTerminal_(isatty(fd) == 1), isPipe_(false) {
  struct stat kind {};
  if (fstat(fd, &kind) == 0) {
    isPipe_ = S_ISFIFO(kind.st_mode) || S_ISSOCK(kind.st_mode);
  } else {
    error_ = errno;  // a closed descriptor: the first write reports it
  }
  buffer_.reserve(kOutputBufferSize);
}

StandardOutput::~StandardOutput() {
  writeOut();
  if (ownsFd_) close(fd_);
}

void StandardOutput::write(std::string_view text) {
  if (error_ != 0) throw ScreenLost(error_);
  appendCp437AsUtf8(buffer_, text);
  if ((isTerminal_ && text.find('\n') != std::string_view::npos) ||
      buffer_.size() >= kOutputBufferSize) {
    flush();
  }
}

void StandardOutput::writeRows(std::string_view utf8Rows) {
  if (error_ != 0) throw ScreenLost(error_);
  // The buffer's capacity is reserved: an append that fits it never moves it.
  if (buffer_.size() + utf8Rows.size() < kOutputBufferSize) {
    buffer_ += utf8Rows;
    if (isTerminal_) flush();
    return;
  }
  flush();
  if (writeBytes(utf8Rows) != 0) throw ScreenLost(error_);
}

void StandardOutput::clearScreen() {
  if (isTerminal_) buffer_ += "\x1b[H\x1b[2J";
}

void StandardOutput::probe() {
  if (error_ != 0) throw ScreenLost(error_);
  pollfd state{fd_, 0, 0};
  if (poll(&state, 1, 0) != 1 || (state.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) return;
  if (!buffer_.empty()) {
    flush();
    return;
  }
  if ((state.revents & POLLNVAL) != 0) {
    error_ = EBADF;
  } else if (isPipe_) {
    raise(SIGPIPE);  // its default action ends the program here
    error_ = EPIPE;
  } else {
    error_ = EIO;
  }
  throw ScreenLost(error_);
}

void StandardOutput::writeRaw(std::string_view bytes) {
  buffer_ += bytes;
}

void StandardOutput::flush() {
  if (writeOut() != 0) throw ScreenLost(error_);
}

int StandardOutput::writeOut() {
  writeBytes(buffer_);
  buffer_.clear();
  return error_;
}

int StandardOutput::writeBytes(std::string_view bytes) {
  std::size_t done = 0;
  while (error_ == 0 && done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written == 0) {
      error_ = EIO;  // no progress on a write of more than nothing
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      awaitReady(fd_, POLLOUT);
    } else if (errno != EINTR) {
      error_ = errno;
    }
  }
  return error_;
}

SystemClock::SystemClock() {
  tzset();
  // The large search reads the clock once per candidate, some ten thousand
  // times a second: the coarse clock is read in a fifth of the time, and where
  // it ticks at least every hundredth of a second its readings in hundredths
  // are as good.
  timespec tick{};
  if (clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0 && tick.tv_sec == 0 &&
      tick.tv_nsec <= 10'000'000) {
    clock_ = CLOCK_REALTIME_COARSE;
  }
}

// Most readings of the large search fall in the hundredth of the one before:
// the reading is given again without working it out.
double SystemClock::timeOfDay() {
  timespec now{};
  clock_gettime(clock_, &now);
  const long hundredth = now.tv_nsec / 10'000'000;
  if (now.tv_sec == second_ && hundredth == hundredth_) return reading_;
  if (now.tv_sec != second_) {
    tm local{};
    localtime_r(&now.tv_sec, &local);
    second_ = now.tv_sec;
    secondOfDay_ = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  }
  hundredth_ = hundredth;
  reading_ = secondOfDay_ + static_cast<double>(hundredth) / 100.0;
  return reading_;
}

PipeInput::PipeInput(int fd, StandardOutput* output) : fd_(fd), output_(output) {
  struct stat input {};
  regularFile_ = fstat(fd, &input) == 0 && S_ISREG(input.st_mode);
}

bool PipeInput::nextByte(unsigned char& byte) {
  if (next_ < filled_) {
    byte = block_[static_cast<std::size_t>(next_++)];
    return true;
  }
  // A regular file takes a block in one call where a byte would cost the same.
  const std::size_t want = regularFile_ ? block_.size() : 1;
  for (;;) {
    const ssize_t got = read(fd_, block_.data(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      awaitReady(fd_, POLLIN);
      continue;
    }
    if (got <= 0) return false;  // the end of input, or a read error, which ends it as well
    filled_ = static_cast<int>(got);
    next_ = 1;
    byte = block_[0];
    return true;
  }
}

std::optional<InputLine> PipeInput::readLine(std::string_view /*row*/, int /*history*/) {
  if (ended_) return std::nullopt;
  if (output_ != nullptr) output_->flush();
  std::string line;
  Utf8Decoder decoder;
  char characters[Utf8Decoder::kMaxOutput];
  const auto keep = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const auto c = static_cast<unsigned char>(characters[i]);
      // A carriage return is a line's end as some writers send it; any other
      // control byte is part of the reply, which then reads as what it is.
      if (c != '\r' && line.size() < static_cast<std::size_t>(kMaxLineLength)) {
        line += characters[i];
      }
    }
  };
  bool anyByte = false;
  for (;;) {
    unsigned char byte = 0;
    if (!nextByte(byte)) {
      ended_ = true;
      if (!anyByte) return std::nullopt;
      keep(decoder.finish(characters));
      break;
    }
    anyByte = true;
    if (byte == '\n') {
      keep(decoder.finish(characters));
      break;
    }
    keep(decoder.feed(byte, characters));
  }
  // The bytes read past the line go back to the file; where the seek fails
  // they stay for the next line.
  if (next_ < filled_ && lseek(fd_, next_ - filled_, SEEK_CUR) >= 0) next_ = filled_;
  return InputLine{std::move(line), false};
}

namespace {

// The descriptor the line editor draws on when the output is not the
// terminal: the keyboard's own when it is open for writing, else /dev/tty when
// that is the same terminal; -1 when there is none. `owned` tells whether it
// was opened here.
int keyboardScreenFd(bool& owned) {
  owned = false;
  if ((fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) == O_RDWR) return STDIN_FILENO;
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fd <= STDERR_FILENO) {
    // A standard descriptor was closed: the output's failures must still be
    // its own, so the terminal goes elsewhere.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    if (moved < 0) return -1;
    fd = moved;
  }
  struct stat keyboard {};
  struct stat screen {};
  if (fstat(STDIN_FILENO, &keyboard) != 0 || fstat(fd, &screen) != 0 ||
      keyboard.st_rdev != screen.st_rdev) {
    close(fd);
    return -1;
  }
  owned = true;
  return fd;
}

// The keyboard's terminal as a screen for the line editor, when the keys come
// from a terminal and the output goes elsewhere.
std::unique_ptr<StandardOutput> openKeyboardScreen(const StandardOutput& output) {
  termios settings{};
  if (output.isTerminal() || isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &settings) != 0) {
    return nullptr;
  }
  bool owned = false;
  const int fd = keyboardScreenFd(owned);
  return fd < 0 ? nullptr : std::make_unique<StandardOutput>(fd, owned);
}

// The line editor with the keys on a terminal and somewhere to draw; a
// terminal without one (input from a terminal that cannot be written to) is
// read in its own line mode, which echoes on it.
std::unique_ptr<LineInput> makeInput(StandardOutput& output, StandardOutput* keyboardScreen) {
  using Echo = TerminalLineInput::Echo;
  termios settings{};
  if (output.isTerminal() && isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &settings) == 0) {
    return std::make_unique<TerminalLineInput>(STDIN_FILENO, output, output, Echo::kOnScreen);
  }
  if (keyboardScreen != nullptr) {
    const Echo echo = output.isPipe() ? Echo::kThroughPipe : Echo::kBeside;
    return std::make_unique<TerminalLineInput>(STDIN_FILENO, *keyboardScreen, output, echo);
  }
  return std::make_unique<PipeInput>(STDIN_FILENO, &output);
}

}  // namespace

// The members go in reverse order: the line input puts the terminal back and
// takes its signal handlers away before the screens go.
SystemConsole::SystemConsole()
    : output_(STDOUT_FILENO),
      keyboardScreen_(openKeyboardScreen(output_)),
      input_(makeInput(output_, keyboardScreen_.get())),
      console_(output_, *input_, clock_) {}

}  // namespace primi
