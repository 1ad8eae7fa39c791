#include "dialogue/terminal.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "dialogue/code_page.hpp"
#include "dialogue/line_editor.hpp"
#include "dialogue/utf8_decoder.hpp"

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

StandardOutput::StandardOutput(int fd) : fd_(fd), isTerminal_(isatty(fd) == 1) {
  buffer_.reserve(kOutputBufferSize);
}

StandardOutput::~StandardOutput() {
  flush();
}

void StandardOutput::write(std::string_view text) {
  buffer_ += cp437ToUtf8(text);
  const bool rowEnded = text.find('\n') != std::string_view::npos;
  if ((isTerminal_ && rowEnded) || buffer_.size() >= kOutputBufferSize) flush();
}

void StandardOutput::clearScreen() {
  if (isTerminal_) buffer_ += "\x1b[H\x1b[2J";
}

void StandardOutput::writeRaw(std::string_view bytes) {
  buffer_ += bytes;
}

void StandardOutput::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (written >= 0) {
      done += static_cast<std::size_t>(written);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      awaitReady(fd_, POLLOUT);
    } else if (errno != EINTR) {
      break;  // the screen is gone; what it would have shown is dropped
    }
  }
  buffer_.clear();
}

SystemClock::SystemClock() {
  tzset();
}

double SystemClock::timeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != second_) {
    tm local{};
    localtime_r(&now.tv_sec, &local);
    second_ = now.tv_sec;
    secondOfDay_ = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  }
  const long hundredths = now.tv_nsec / 10'000'000;
  return secondOfDay_ + hundredths / 100.0;
}

PipeInput::PipeInput(int fd, StandardOutput* output) : fd_(fd), output_(output) {}

std::optional<InputLine> PipeInput::readLine(int /*column*/) {
  if (ended_) return std::nullopt;
  if (output_ != nullptr) output_->flush();
  std::string line;
  Utf8Decoder decoder;
  char characters[Utf8Decoder::kMaxOutput];
  const auto keep = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const auto c = static_cast<unsigned char>(characters[i]);
      const bool control = (c < 0x20 && c != '\t') || c == 0x7F;
      if (!control && line.size() < static_cast<std::size_t>(kMaxLineLength)) line += characters[i];
    }
  };
  bool anyByte = false;
  for (;;) {
    unsigned char byte = 0;
    const ssize_t got = read(fd_, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      awaitReady(fd_, POLLIN);
      continue;
    }
    if (got != 1) {  // the end of input, or a read error, which ends it as well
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
  return InputLine{std::move(line), false};
}

namespace {

// The line editor needs a terminal on both sides: it reads keys from one and
// draws on the other. A terminal on the input side alone is read in its own
// line mode, which echoes on the terminal, while the console writes each reply
// into the output behind its prompt.
std::unique_ptr<LineInput> makeInput(StandardOutput& output) {
  termios settings{};
  if (output.isTerminal() && isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &settings) == 0) {
    return std::make_unique<TerminalLineInput>(STDIN_FILENO, output);
  }
  return std::make_unique<PipeInput>(STDIN_FILENO, &output);
}

}  // namespace

SystemConsole::SystemConsole()
    : output_(STDOUT_FILENO), input_(makeInput(output_)), console_(output_, *input_, clock_) {}

// The members then go in reverse order: the terminal line input puts the
// terminal back and takes its signal handlers away.
SystemConsole::~SystemConsole() {
  output_.flush();
}

}  // namespace primi
