#include "terminal/terminal_input.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

#include "terminal/terminal.hpp"

namespace primi {

namespace {

// How long a cursor report is waited for: a terminal answers at once, and
// across a network link within a round trip.
constexpr int kReportWaitMilliseconds = 250;

// How long the width is to stay put before a line whose drawing only a guess
// can place is drawn: a window dragged wider or narrower sends its changes
// faster.
constexpr int kSettleMilliseconds = 150;

// How long the bytes after an ESC are waited for before it is taken as a key
// of its own: a terminal sends a sequence at once, a person types slower.
constexpr int kEscapeWaitMilliseconds = 50;

timespec monotonicAfter(int milliseconds) {
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  at.tv_sec += milliseconds / 1000;
  at.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
  if (at.tv_nsec >= 1'000'000'000) at.tv_sec += 1, at.tv_nsec -= 1'000'000'000;
  return at;
}

// 0 once `at` has passed.
int millisecondsUntil(const timespec& at) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long left = (static_cast<long long>(at.tv_sec) - now.tv_sec) * 1000 +
                         (at.tv_nsec - now.tv_nsec) / 1'000'000;
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

TerminalLineInput::TerminalLineInput(int keyboardFd, StandardOutput& screen, StandardOutput& output,
                                     Echo echo)
    : keyboardFd_(keyboardFd), screen_(screen), output_(output), echo_(echo), modes_(keyboardFd) {}

int TerminalLineInput::terminalWidth() const {
  winsize size{};
  if (ioctl(screen_.fd(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kScreenWidth;
}

// 0 when the terminal does not tell.
int TerminalLineInput::terminalHeight() const {
  winsize size{};
  return ioctl(screen_.fd(), TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

// The pipe's reader shows the prompt on the terminal the reply is drawn on.
// Waiting (a little while at most) until it has taken the output lets the
// prompt come first when the keys are there already, typed ahead.
void TerminalLineInput::awaitOutputTaken() const {
  constexpr int kTries = 50;
  constexpr timespec kPause = {0, 1'000'000};
  for (int i = 0; i < kTries; ++i) {
    int unread = 0;
    if (ioctl(output_.fd(), FIONREAD, &unread) != 0 || unread == 0) return;
    nanosleep(&kPause, nullptr);
  }
}

void TerminalLineInput::show(std::string& out) {
  screen_.writeRaw(out);
  screen_.flush();
  out.clear();
}

// One byte of the keyboard: first those kept from the last line's end, then
// the terminal's. 1: a byte; 0: none for now (raw mode waits for nothing); -1:
// an error (EIO: a hung-up terminal, one the program may not read).
int TerminalLineInput::nextByte(unsigned char& byte) {
  if (pendingTaken_ < pendingCount_) {
    byte = pending_[static_cast<std::size_t>(pendingTaken_++)];
    return 1;
  }
  pendingTaken_ = pendingCount_ = 0;
  return readKeyboard(byte);
}

int TerminalLineInput::readKeyboard(unsigned char& byte) {
  for (;;) {
    const ssize_t got = read(keyboardFd_, &byte, 1);
    if (got == 1) return 1;
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? -1 : 0;
  }
}

namespace {

// Whether bytes[0..count-1] end in a whole cursor report, ESC [ row ; column
// R; if so, `start` is where it begins. A terminal writes a report at once,
// so no key comes in the middle of one.
bool endsInReport(const unsigned char* bytes, int count, int& start) {
  int at = count - 1;
  if (at < 0 || bytes[at] != 'R') return false;
  for (int field = 0; field < 2; ++field) {
    const int last = --at;
    while (at >= 0 && bytes[at] >= '0' && bytes[at] <= '9') --at;
    if (at == last || at < 0 || bytes[at] != (field == 0 ? ';' : '[')) return false;
  }
  if (--at < 0 || bytes[at] != 0x1B) return false;
  start = at;
  return true;
}

}  // namespace

// The line has ended, or the program stops or ends, with `owed` cursor reports
// still to come: each is awaited until `deadline` and taken from the input,
// so that none reaches the shell or the next reply (those given up on before,
// should they come first, are taken as well). The keys that come before them
// are kept for the next reply; the wait ends early when there is no room
// left for them.
void TerminalLineInput::awaitReports(int owed, const timespec& deadline,
                                     const TerminalModes::Watch& watch) {
  // Bytes still kept from an earlier wait go before those read now.
  std::memmove(pending_.data(), pending_.data() + pendingTaken_,
               static_cast<std::size_t>(pendingCount_ - pendingTaken_));
  pendingCount_ -= pendingTaken_;
  pendingTaken_ = 0;
  while (owed > 0 && pendingCount_ < static_cast<int>(pending_.size())) {
    unsigned char byte = 0;
    const int got = readKeyboard(byte);
    if (got < 0) break;
    if (got == 0) {
      const int left = millisecondsUntil(deadline);
      if (left == 0) break;
      watch.waitForInput(left);
      continue;
    }
    pending_[static_cast<std::size_t>(pendingCount_++)] = byte;
    int start = 0;
    if (endsInReport(pending_.data(), pendingCount_, start)) {
      pendingCount_ = start;
      if (answersGivenUp_ > 0) {
        --answersGivenUp_;
      } else {
        --owed;
      }
    }
  }
}

TerminalLineInput::Burst TerminalLineInput::readBurst(Reply& reply) {
  Burst burst;
  for (;;) {
    unsigned char byte = 0;
    const int got = nextByte(byte);
    if (got != 1) {
      // An error ends the input like Ctrl-D.
      if (got < 0) burst.event = EditEvent::kEndOfInput;
      return burst;
    }
    burst.anyByte = true;
    burst.event = editor_.feed(byte);
    burst.refused = burst.refused || burst.event == EditEvent::kBell;
    if (burst.event == EditEvent::kCursorReport) {
      ++burst.reports;
      std::rotate(reply.reports.begin(), reply.reports.begin() + 1, reply.reports.end());
      reply.reports.back() = {editor_.reportedRow(), editor_.reportedColumn()};
    }
    if (burst.event >= EditEvent::kSuspend) return burst;
  }
}

// A lone Esc is told from the start of a sequence by the time until the next
// byte, as line readers do.
void TerminalLineInput::timeEscape(Reply& reply, bool anyByte) {
  if (!editor_.escapePending()) {
    reply.escapeWaiting = false;
  } else if (anyByte || !reply.escapeWaiting) {
    reply.escapeWaiting = true;
    reply.escapeDeadline = monotonicAfter(kEscapeWaitMilliseconds);
  } else if (millisecondsUntil(reply.escapeDeadline) == 0) {
    editor_.lonelyEscape();
    reply.escapeWaiting = false;
  }
}

// After a stop by SIGTSTP (Ctrl-Z, which leaves the drawing for a fresh row,
// or a shell's stop, which reports it there) the cursor is on a fresh row.
// After any other stop (SIGSTOP, SIGTTOU before the first drawing) it is
// where the view left it. The SIGCONT of a stop by SIGTSTP, which waits while
// the reader is busy, may come after the drawing on the fresh row: from the
// origin then, it draws the same again.
//
// After a change of width the terminal may have cut its rows or padded them,
// or reflowed them; where its cursor now stands, and at what width it answers
// (kCursorQuestion), tells which, and so where the origin is. Meanwhile
// nothing is drawn, since where the terminal has put the line is not known;
// a terminal that does not answer in time gets the way earlier changes
// showed.
void TerminalLineInput::drawLine(Reply& reply, int reports, bool ending, bool stopped,
                                 bool continued, std::string& out) {
  LineView& view = reply.view;
  const std::string_view text = editor_.text();
  const int cursor = editor_.cursor();
  const int width = terminalWidth();
  view.setHeight(terminalHeight());
  const bool answered = takeAnswers(reply, reports);
  if (modes_.takeResized()) {
    reply.changed = true;
    reply.settling = reply.confirming = false;
  }
  const int answeredWidth = reply.reports[1].column + 1;
  const Answer answer{answeredWidth, reply.reports[0],
                      std::min(reply.reports[2].column, answeredWidth - 1)};
  if (stopped) {
    answersGivenUp_ += std::exchange(reply.reportsAwaited, 0);
    reply.changed = reply.settling = reply.confirming = false;
    view.redraw(width, 0, text, cursor, out);
  } else if (answered) {
    // Every answer counts, the question having moved the cursor; one that
    // only a guess can place draws nothing until the same answer comes
    // again with no change between, or the line ends.
    const bool confirmed = reply.confirming && !reply.changed && answer == reply.guess;
    reply.confirming = false;
    if (!view.resize(answer.width, answer.place.row, answer.place.column, answer.columnAfter,
                     resizing_, text, cursor, out)) {
      if (ending || confirmed) {
        view.redraw(answer.width, view.cursorRow(), text, cursor, out);
      } else {
        reply.settling = true;
        reply.guess = answer;
        reply.settleDeadline = monotonicAfter(kSettleMilliseconds);
      }
    }
  } else if (reply.settling && (ending || millisecondsUntil(reply.settleDeadline) == 0)) {
    reply.settling = false;
    if (ending) {
      view.redraw(reply.guess.width, view.cursorRow(), text, cursor, out);
    } else {
      reply.changed = reply.confirming = true;
    }
  } else if (reply.settling) {
    // The drawing waits for the width to stay put.
  } else if ((reply.reportsAwaited > 0 &&
              (ending || millisecondsUntil(reply.reportDeadline) == 0)) ||
             (reply.changed && ending)) {
    if (!ending) answersGivenUp_ += std::exchange(reply.reportsAwaited, 0);
    view.resize(width, resizing_.way(), text, cursor, out);
  } else if (reply.reportsAwaited > 0 || reply.changed) {
    // The drawing waits for the answers.
  } else if (continued) {
    view.redraw(width, view.cursorRow(), text, cursor, out);
  } else {
    view.draw(text, cursor, out);
  }
  // One question at a time: the next one's answers count from where the
  // last one left the cursor. A line that ends now is finished at once,
  // without a question whose answer could come after the program has ended,
  // to the shell.
  if (reply.changed && reply.reportsAwaited == 0 && !ending) {
    reply.changed = false;
    ask(reply, out);
  }
}

// The question goes out in a write of its own, which the terminal takes
// whole, its answers at one width: in a longer write it may take the drawing
// before it and part of the question, change its width, then take the rest.
void TerminalLineInput::ask(Reply& reply, std::string& out) {
  show(out);
  out = kCursorQuestion;
  show(out);
  reply.reportsAwaited += kCursorQuestionAnswers;
  reply.reportDeadline = monotonicAfter(kReportWaitMilliseconds);
}

// Counts `reports` cursor reports come in against those awaited; gives
// whether the last of them has come. A report that comes when none is
// awaited (late, or a key that reads like one) changes nothing; one owed to
// a question given up on is no answer to a later one.
bool TerminalLineInput::takeAnswers(Reply& reply, int reports) {
  const int late = std::min(reports, answersGivenUp_);
  answersGivenUp_ -= late;
  reports -= late;
  const bool done = reply.reportsAwaited > 0 && reports >= reply.reportsAwaited;
  reply.reportsAwaited = std::max(0, reply.reportsAwaited - reports);
  return done;
}

// Ctrl-Z: below the line, where the shell reports the stop; on the way back
// the prompt's row and the line are drawn again on the row reached.
void TerminalLineInput::suspend(LineView& view, std::string& out) {
  if (!modes_.canSuspend()) return;
  view.finish(out);
  out += "\r\n";
  show(out);
  modes_.suspend();
}

std::optional<InputLine> TerminalLineInput::end(LineView& view, EditEvent event, std::string& out) {
  if (echo_ == Echo::kThroughPipe && event != EditEvent::kInterrupt) {
    view.erase(out);
  } else {
    view.finish(out);
    if (echo_ == Echo::kBeside && event == EditEvent::kLineDone) out += "\r\n";
  }
  show(out);
  if (event == EditEvent::kInterrupt) modes_.interrupt();
  modes_.set(TerminalMode::kQuiet);
  if (event == EditEvent::kEndOfInput) return std::nullopt;
  return InputLine{std::string(editor_.text()), echo_ == Echo::kOnScreen};
}

// How long the wait for the next key may last: until a report is given up
// on, a guess drawn, or a lone Esc taken; -1: no limit.
int TerminalLineInput::Reply::waitMilliseconds() const {
  int wait = -1;
  const auto until = [&wait](const timespec& deadline) {
    const int left = millisecondsUntil(deadline);
    wait = wait < 0 ? left : std::min(wait, left);
  };
  if (reportsAwaited > 0) until(reportDeadline);
  if (settling) until(settleDeadline);
  if (escapeWaiting) until(escapeDeadline);
  return wait;
}

// Raw before the prompt shows: a key typed as soon as it is seen is never
// echoed by the terminal.
void TerminalLineInput::begin(Reply& reply, std::string_view row, int history) {
  modes_.set(TerminalMode::kRaw);
  output_.flush();
  if (echo_ == Echo::kThroughPipe) awaitOutputTaken();
  // A resize or a stop before this reply is no news to its first drawing.
  modes_.takeResized();
  modes_.takeContinued();
  modes_.takeStopped();
  reply.view.setHeight(terminalHeight());
  reply.view.begin(echo_ == Echo::kBeside ? std::string_view() : row, terminalWidth());
  editor_.startLine(history);
}

TerminalLineInput::Burst TerminalLineInput::feed(Reply& reply) {
  Burst burst = readBurst(reply);
  // A hang-up: the terminal reads as ready, and gives nothing.
  if (reply.hungUp && !burst.anyByte) burst.event = EditEvent::kEndOfInput;
  timeEscape(reply, burst.anyByte);
  return burst;
}

void TerminalLineInput::redraw(Reply& reply, const Burst& burst, bool stopped, bool continued,
                               const TerminalModes::Watch& watch, std::string& out) {
  const bool ending = burst.event >= EditEvent::kSuspend;
  drawLine(reply, burst.reports, ending, stopped, continued, out);
  if (burst.refused) out += '\a';
  if (ending) {
    // The answers still owed are taken before the program stops or goes
    // on, so that none is left for the shell or read into the next reply.
    show(out);
    awaitReports(reply.reportsAwaited, reply.reportDeadline, watch);
    reply.reportsAwaited = 0;
  }
}

std::optional<InputLine> TerminalLineInput::readLine(std::string_view row, int history) {
  const TerminalModes::Watch watch(modes_);
  Reply reply;
  begin(reply, row, history);
  std::string out;
  for (;;) {
    // After a stop, and after a return from the background, raw mode again
    // before any key is read: while the program is still in the background
    // this stops it (SIGTTOU) until it is brought to the foreground.
    const bool stopped = modes_.takeStopped();
    const bool continued = modes_.takeContinued();
    if (stopped || continued) modes_.set(TerminalMode::kRaw);

    const Burst burst = feed(reply);
    redraw(reply, burst, stopped, continued, watch, out);
    if (burst.event == EditEvent::kSuspend) {
      suspend(reply.view, out);
      continue;
    }
    if (burst.event >= EditEvent::kLineDone) return end(reply.view, burst.event, out);
    show(out);
    const short events = watch.waitForInput(reply.waitMilliseconds());
    reply.hungUp = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
}

}  // namespace primi
