// The line editor of terminal replies.
//
// Read from the terminal (ESC is 0x1B; every other sequence is ignored whole):
//   ESC [ D, ESC O D                         cursor left
//   ESC [ C, ESC O C                         cursor right
//   ESC [ A, ESC O A                         Up: the reply before the one shown
//   ESC [ B, ESC O B                         Down: the reply after it, at last the line typed
//   ESC [ H, ESC O H, ESC [ 1 ~, ESC [ 7 ~   Home (also Ctrl-A, 0x01)
//   ESC [ F, ESC O F, ESC [ 4 ~, ESC [ 8 ~   End (also Ctrl-E, 0x05)
//   ESC [ 3 ~                                Delete
//   ESC [ <row> ; <column> R                 where the cursor is, as the terminal
//                                            reports it after ESC [ 6 n
//   ESC [ <parameters 0x30..0x3F> <intermediates 0x20..0x2F> <final 0x40..0x7E>
//   ESC O <one byte 0x20..0x7E>
//   ESC <intermediates 0x20..0x2F> <final 0x30..0x7E>
// and the controls 0x7F and 0x08 (Backspace), 0x15 (Ctrl-U, clear the line),
// 0x17 (Ctrl-W, the word before the cursor), 0x0B (Ctrl-K, the line from the
// cursor on), 0x0D and 0x0A (Enter), 0x04 (Ctrl-D), 0x03 (Ctrl-C), 0x1A
// (Ctrl-Z). A byte that fits no sequence cuts it off and counts as typed by
// itself.
//
// Written to the terminal:
//   ESC [ n A    cursor up n rows
//   ESC [ n C    cursor right n columns
//   ESC [ n D    cursor left n columns
//   ESC [ J      erase from the cursor to the end of the screen
//   ESC [ 6 n    ask where the cursor is, after a change of width
//   CR, CR LF    to the start of the row, of the next row (scrolling at the bottom)
//   BEL          characters refused, once in a burst of keys
// and the characters of the prompt's row and of the line in UTF-8.
#include "terminal/line_editor.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "console/code_page.hpp"
#include "terminal/terminal.hpp"

namespace primi {
namespace {

constexpr unsigned char kCtrlA = 0x01;
constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kCtrlD = 0x04;
constexpr unsigned char kCtrlE = 0x05;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kCtrlK = 0x0B;
constexpr unsigned char kCtrlU = 0x15;
constexpr unsigned char kCtrlW = 0x17;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

EditEvent weightier(EditEvent a, EditEvent b) {
  return a < b ? b : a;
}

}  // namespace

void LineEditor::startLine() {
  line_.length = 0, cursor_ = 0;
  age_ = 0;
  mode_ = Mode::kText;
  char cut[Utf8Decoder::kMaxOutput];
  decoder_.finish(cut);
}

EditEvent LineEditor::feed(unsigned char byte) {
  switch (mode_) {
    case Mode::kText:
      break;
    case Mode::kEscape:
      if (byte == '[') {
        mode_ = Mode::kControlSequence;
        parameterCount_ = 0, intermediates_ = false;
        reportNumbers_ = {}, reportFields_ = 0;
        return EditEvent::kNone;
      }
      if (byte == 'O') {
        mode_ = Mode::kSingleShift;
        return EditEvent::kNone;
      }
      [[fallthrough]];
    case Mode::kEscapeIntermediate:
      if (byte >= 0x20 && byte <= 0x2F) {
        mode_ = Mode::kEscapeIntermediate;
        return EditEvent::kNone;
      }
      mode_ = Mode::kText;
      if (byte >= 0x30 && byte <= 0x7E) return EditEvent::kNone;  // ESC and one key: no edit
      break;
    case Mode::kControlSequence:
      if (byte >= 0x30 && byte <= 0x3F) {
        if (parameterCount_ < static_cast<int>(parameters_.size())) {
          parameters_[static_cast<std::size_t>(parameterCount_)] = static_cast<char>(byte);
        }
        ++parameterCount_;
        noteReportByte(byte);
        return EditEvent::kNone;
      }
      if (byte >= 0x20 && byte <= 0x2F) {
        intermediates_ = true;
        return EditEvent::kNone;
      }
      mode_ = Mode::kText;
      if (byte >= 0x40 && byte <= 0x7E) return controlSequence(byte);
      break;
    case Mode::kSingleShift:
      mode_ = Mode::kText;
      if (byte >= 0x20 && byte <= 0x7E) return singleShift(byte);
      break;
  }
  return textByte(byte);
}

// A byte outside any escape sequence.
EditEvent LineEditor::textByte(unsigned char byte) {
  char characters[Utf8Decoder::kMaxOutput];
  if (byte >= 0x80) return insert(characters, decoder_.feed(byte, characters));
  // An ASCII byte ends a character cut short; its '?'s go in first.
  const EditEvent cut = insert(characters, decoder_.finish(characters));
  EditEvent event = EditEvent::kNone;
  if (byte >= 0x20 && byte < kDelete) {
    const char c = static_cast<char>(byte);
    event = insert(&c, 1);
  } else if (byte == kDelete || byte == kBackspace) {
    event = erase(cursor_ > 0 ? cursor_ - 1 : 0, cursor_);
  } else if (byte == '\r' || byte == '\n') {
    keep();
    event = EditEvent::kLineDone;
  } else if (byte == kEscape) {
    mode_ = Mode::kEscape;
  } else if (byte == kCtrlA) {
    event = moveCursor(0);
  } else if (byte == kCtrlE) {
    event = moveCursor(line_.length);
  } else if (byte == kCtrlU) {
    event = erase(0, line_.length);
  } else if (byte == kCtrlW) {
    event = eraseWordBefore();
  } else if (byte == kCtrlK) {
    event = erase(cursor_, line_.length);
  } else if (byte == kCtrlD) {
    event = line_.length == 0 ? EditEvent::kEndOfInput : EditEvent::kNone;
  } else if (byte == kCtrlC) {
    event = EditEvent::kInterrupt;
  } else if (byte == kCtrlZ) {
    event = EditEvent::kSuspend;
  }
  return weightier(cut, event);
}

// A parameter byte of a control sequence, as part of a cursor report: digits
// and one ';' between two numbers.
void LineEditor::noteReportByte(unsigned char byte) {
  constexpr int kLargest = 9999;
  if (reportFields_ < 0) return;
  if (byte == ';') {
    reportFields_ = reportFields_ == 1 ? 2 : -1;
    return;
  }
  if (byte < '0' || byte > '9') {
    reportFields_ = -1;
    return;
  }
  if (reportFields_ == 0) reportFields_ = 1;
  int& number = reportNumbers_[static_cast<std::size_t>(reportFields_ - 1)];
  number = std::min(kLargest, number * 10 + (byte - '0'));
}

// ESC [ parameters[0..parameterCount_-1] finalByte.
EditEvent LineEditor::controlSequence(unsigned char finalByte) {
  if (finalByte == 'R' && !intermediates_ && reportFields_ == 2 && reportNumbers_[0] > 0 &&
      reportNumbers_[1] > 0) {
    reportedColumn_ = reportNumbers_[1] - 1;
    return EditEvent::kCursorReport;
  }
  if (intermediates_ || parameterCount_ > 1) return EditEvent::kNone;
  if (parameterCount_ == 0) return singleShift(finalByte);
  if (finalByte != '~') return EditEvent::kNone;
  switch (parameters_[0]) {
    case '1':
    case '7':
      return moveCursor(0);
    case '4':
    case '8':
      return moveCursor(line_.length);
    case '3':
      return erase(cursor_, cursor_ < line_.length ? cursor_ + 1 : cursor_);
    default:
      return EditEvent::kNone;
  }
}

// ESC O finalByte, and ESC [ finalByte, which mean the same keys.
EditEvent LineEditor::singleShift(unsigned char finalByte) {
  switch (finalByte) {
    case 'D':
      return cursor_ > 0 ? moveCursor(cursor_ - 1) : EditEvent::kNone;
    case 'C':
      return cursor_ < line_.length ? moveCursor(cursor_ + 1) : EditEvent::kNone;
    case 'A':
      return age_ < historyCount_ ? recall(age_ + 1) : EditEvent::kNone;
    case 'B':
      return age_ > 0 ? recall(age_ - 1) : EditEvent::kNone;
    case 'H':
      return moveCursor(0);
    case 'F':
      return moveCursor(line_.length);
    default:
      return EditEvent::kNone;
  }
}

// Inserts characters[0..count-1] at the cursor while the line has room.
EditEvent LineEditor::insert(const char* characters, int count) {
  assert(count >= 0 && count <= Utf8Decoder::kMaxOutput);
  if (count == 0) return EditEvent::kNone;
  const int room = kMaxLineLength - line_.length;
  const int taken = count < room ? count : room;
  if (taken > 0) {
    char* at = line_.text.data() + cursor_;
    std::memmove(at + taken, at, static_cast<std::size_t>(line_.length - cursor_));
    std::memcpy(at, characters, static_cast<std::size_t>(taken));
    line_.length += taken, cursor_ += taken;
  }
  return taken < count ? EditEvent::kBell : EditEvent::kChanged;
}

EditEvent LineEditor::moveCursor(int position) {
  assert(position >= 0 && position <= line_.length);
  if (position == cursor_) return EditEvent::kNone;
  cursor_ = position;
  return EditEvent::kChanged;
}

// Removes line_[from..to-1], 0 <= from <= to <= length; the cursor stays
// before the same character, or goes to `from` when it stood in the range.
EditEvent LineEditor::erase(int from, int to) {
  assert(from >= 0 && from <= to && to <= line_.length);
  if (from == to) return EditEvent::kNone;
  char* at = line_.text.data() + from;
  std::memmove(at, at + (to - from), static_cast<std::size_t>(line_.length - to));
  line_.length -= to - from;
  if (cursor_ >= to) {
    cursor_ -= to - from;
  } else if (cursor_ > from) {
    cursor_ = from;
  }
  return EditEvent::kChanged;
}

// The blanks before the cursor and the word before them.
EditEvent LineEditor::eraseWordBefore() {
  int from = cursor_;
  while (from > 0 && line_.text[static_cast<std::size_t>(from - 1)] == ' ') --from;
  while (from > 0 && line_.text[static_cast<std::size_t>(from - 1)] != ' ') --from;
  return erase(from, cursor_);
}

// Shows the reply `age` back from the newest (1..historyCount_), or the line
// being typed (0), with the cursor at its end.
EditEvent LineEditor::recall(int age) {
  assert(age >= 0 && age <= historyCount_ && age != age_);
  if (age_ == 0) draft_ = line_;
  age_ = age;
  line_ =
      age == 0
          ? draft_
          : history_[static_cast<std::size_t>((newest_ - (age - 1) + kHistorySize) % kHistorySize)];
  cursor_ = line_.length;
  return EditEvent::kChanged;
}

// Keeps the line taken for Up, unless it is empty or the same as the newest.
void LineEditor::keep() {
  if (line_.length == 0) return;
  if (historyCount_ > 0) {
    const Line& newest = history_[static_cast<std::size_t>(newest_)];
    if (text() == std::string_view(newest.text.data(), static_cast<std::size_t>(newest.length))) {
      return;
    }
  }
  newest_ = (newest_ + 1) % kHistorySize;
  history_[static_cast<std::size_t>(newest_)] = line_;
  if (historyCount_ < kHistorySize) ++historyCount_;
}

void LineView::begin(std::string_view prefix, int width, std::string& out) {
  assert(width > 0);
  width_ = width;
  prefix_ = prefix;
  start_ = static_cast<int>(prefix.size());
  shown_.clear();
  lastWrappedRow_ = start_ > 0 ? (start_ - 1) / width_ : 0;
  settle(start_, out);
}

// The cursor has just been put at offset `end` from the origin by writing.
// Where that is a whole number of rows, the terminal holds it in the last
// column of the row before; a carriage return puts it where it is known.
void LineView::settle(int end, std::string& out) {
  row_ = end / width_, column_ = end % width_;
  if (end > 0 && column_ == 0) {
    out += '\r';
    --row_;
  }
}

void LineView::draw(std::string_view text, int cursor, std::string& out) {
  assert(cursor >= 0 && static_cast<std::size_t>(cursor) <= text.size());
  std::size_t same = 0;
  while (same < text.size() && same < shown_.size() && text[same] == shown_[same]) ++same;
  if (same < text.size() || same < shown_.size()) {
    const int end = start_ + static_cast<int>(text.size());
    if (same < text.size()) {
      writeFrom(start_ + static_cast<int>(same), text, same, out);
      settle(end, out);
    }
    if (text.size() < shown_.size()) {
      moveToOffset(end, out);  // its row exists: the longer line reached it
      out += "\x1b[J";
      // The rows below are gone, and with them the wraps into them; a row
      // erased from its first column on is no longer one wrapped into either.
      const int lastReached = end % width_ == 0 ? end / width_ - 1 : end / width_;
      lastWrappedRow_ = std::max(0, std::min(lastWrappedRow_, lastReached));
    }
    shown_ = text;
  }
  moveToOffset(start_ + cursor, out);
}

// Writes text[same..] from offset = start_ + same on. Where that offset
// begins a row, the character before it is written again in the last column
// of the row above first, so that the terminal wraps into the row by itself.
void LineView::writeFrom(int offset, std::string_view text, std::size_t same, std::string& out) {
  assert(same < text.size() && offset == start_ + static_cast<int>(same));
  if (offset > 0 && offset % width_ == 0) {
    moveTo(offset / width_ - 1, width_ - 1, out);
    const char before = same > 0 ? text[same - 1] : prefix_.back();
    out += cp437ToUtf8(std::string_view(&before, 1));
  } else {
    moveToOffset(offset, out);
  }
  out += cp437ToUtf8(text.substr(same));
  const int end = start_ + static_cast<int>(text.size());
  lastWrappedRow_ = std::max(lastWrappedRow_, (end - 1) / width_);
}

int LineView::rowsAfterResize(int width, int column, Resizing& seen) const {
  assert(width > 0 && column >= 0 && column < width);
  const int keptColumn = std::min(column_, width - 1);
  int reflowedRows = 0;
  int reflowedColumn = 0;
  if (row_ <= lastWrappedRow_) {
    const int offset = row_ * width_ + column_;
    reflowedRows = offset / width, reflowedColumn = offset % width;
  } else {
    // The line fills its rows to the last column, and the cursor's row is a
    // line of its own below them.
    const int lineLength = (lastWrappedRow_ + 1) * width_;
    reflowedRows = (lineLength + width - 1) / width + row_ - lastWrappedRow_ - 1;
    reflowedColumn = keptColumn;
  }
  if (column == reflowedColumn && column != keptColumn) {
    seen = Resizing::kReflow;
    return reflowedRows;
  }
  if (column == keptColumn && column != reflowedColumn) {
    seen = Resizing::kCut;
    return row_;
  }
  return seen == Resizing::kCut ? row_ : reflowedRows;
}

void LineView::redraw(int width, int rowsUp, std::string_view text, int cursor, std::string& out) {
  assert(width > 0 && rowsUp >= 0);
  if (rowsUp > 0) out += "\x1b[" + std::to_string(rowsUp) + "A";
  out += "\r\x1b[J";
  width_ = width;
  out += cp437ToUtf8(prefix_);
  lastWrappedRow_ = start_ > 0 ? (start_ - 1) / width_ : 0;
  settle(start_, out);
  shown_.clear();
  draw(text, cursor, out);
}

void LineView::finish(std::string& out) {
  const int end = start_ + static_cast<int>(shown_.size());
  if (end > 0 && end % width_ == 0) {
    moveTo(end / width_ - 1, width_ - 1, out);
  } else {
    moveToOffset(end, out);
  }
}

void LineView::erase(std::string& out) {
  if (!shown_.empty()) {
    moveToOffset(start_, out);  // its row exists: the line began there
    out += "\x1b[J";
    shown_.clear();
  }
  if (start_ > 0 && start_ % width_ == 0) {
    // The prefix's last character written again leaves the cursor waiting
    // there; the view has nothing more to move.
    moveTo(start_ / width_ - 1, width_ - 1, out);
    out += cp437ToUtf8(std::string_view(prefix_).substr(prefix_.size() - 1));
  } else {
    moveToOffset(start_, out);
  }
}

void LineView::moveTo(int row, int column, std::string& out) {
  assert(row >= 0 && column >= 0 && column < width_);
  if (row > row_) {
    for (; row_ < row; ++row_) out += "\r\n";
    column_ = 0;
  } else if (row < row_) {
    out += "\x1b[" + std::to_string(row_ - row) + "A";
    row_ = row;
  }
  if (column == column_) return;
  if (column == 0) {
    out += '\r';
  } else if (column > column_) {
    out += "\x1b[" + std::to_string(column - column_) + "C";
  } else {
    out += "\x1b[" + std::to_string(column_ - column) + "D";
  }
  column_ = column;
}

namespace {

// How long a cursor report is waited for: a terminal answers at once, and
// across a network link within a round trip.
constexpr int kReportWaitMilliseconds = 250;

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

std::optional<InputLine> TerminalLineInput::readLine(std::string_view row) {
  // Raw before the prompt shows: a key typed as soon as it is seen is never
  // echoed by the terminal.
  const TerminalModes::Watch watch(modes_);
  modes_.set(TerminalMode::kRaw);
  output_.flush();
  if (echo_ == Echo::kThroughPipe) awaitOutputTaken();
  // A resize or a stop before this reply is no news to its first drawing.
  modes_.takeResized();
  modes_.takeContinued();
  modes_.takeStopped();
  std::string out;
  LineView view;
  view.begin(echo_ == Echo::kBeside ? std::string_view() : row, terminalWidth(), out);
  editor_.startLine();
  bool hungUp = false;
  // Cursor reports asked for after changes of width and not come yet, and
  // the end of the wait for them; meanwhile the line is not drawn, since
  // where the terminal has put it is not known.
  int reportsAwaited = 0;
  timespec reportDeadline{};
  for (;;) {
    // A burst: every byte that has come, up to one that ends the line or
    // stops the program; the rest stays in the terminal for later.
    EditEvent event = EditEvent::kNone;
    bool refused = false;
    bool anyByte = false;
    int reports = 0;
    for (;;) {
      unsigned char byte = 0;
      const ssize_t got = read(keyboardFd_, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1) {
        // 0: nothing more for now (raw mode waits for nothing). An error
        // (EIO: a hung-up terminal, one the program may not read) ends the
        // input like Ctrl-D.
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) event = EditEvent::kEndOfInput;
        break;
      }
      anyByte = true;
      event = editor_.feed(byte);
      refused = refused || event == EditEvent::kBell;
      if (event == EditEvent::kCursorReport) ++reports;
      if (event >= EditEvent::kSuspend) break;
    }
    // A hang-up: the terminal reads as ready, and gives nothing.
    if (hungUp && !anyByte) event = EditEvent::kEndOfInput;

    // After a stop by SIGTSTP (Ctrl-Z, which leaves the drawing for a fresh
    // row, or a shell's stop, which reports it there) the cursor is on a
    // fresh row. After any other stop (SIGSTOP, SIGTTOU before the first
    // drawing) it is where the view left it. The SIGCONT of a stop by SIGTSTP,
    // which waits while the reader is busy, may come after the drawing on the
    // fresh row: from the origin then, it draws the same again.
    //
    // After a change of width the terminal may have cut its rows or padded
    // them, or reflowed them; where its cursor now stands (ESC [ 6 n) tells
    // which, and so how far the origin is. A terminal that does not answer in
    // time gets the rows as the view counts them.
    const bool stopped = modes_.takeStopped();
    const bool continued = modes_.takeContinued();
    const bool resized = modes_.takeResized();
    const int width = terminalWidth();
    // A report that comes when none is awaited (late, or a key that reads
    // like one) changes nothing.
    const bool reportsDone = reportsAwaited > 0 && reports >= reportsAwaited;
    reportsAwaited = std::max(0, reportsAwaited - reports);
    // A line that ends now is finished at once, without a report whose answer
    // could come after the program has ended, to the shell.
    const bool ending = event >= EditEvent::kSuspend;
    if (resized && !ending) {
      out += "\x1b[6n";
      ++reportsAwaited;
      reportDeadline = monotonicAfter(kReportWaitMilliseconds);
    }
    if (stopped) {
      reportsAwaited = 0;
      view.redraw(width, 0, editor_.text(), editor_.cursor(), out);
    } else if (reportsDone && reportsAwaited == 0) {
      const int column = std::min(editor_.reportedColumn(), width - 1);
      view.redraw(width, view.rowsAfterResize(width, column, resizing_), editor_.text(),
                  editor_.cursor(), out);
    } else if ((resized || reportsAwaited > 0) &&
               (ending || millisecondsUntil(reportDeadline) == 0)) {
      reportsAwaited = 0;
      view.redraw(width, view.cursorRow(), editor_.text(), editor_.cursor(), out);
    } else if (reportsAwaited > 0) {
      // The drawing waits for the report.
    } else if (continued) {
      view.redraw(width, view.cursorRow(), editor_.text(), editor_.cursor(), out);
    } else {
      view.draw(editor_.text(), editor_.cursor(), out);
    }
    if (refused) out += '\a';

    if (event == EditEvent::kSuspend) {
      if (modes_.canSuspend()) {
        // Below the line, where the shell reports the stop; on the way back
        // the prompt's row and the line are drawn again on the row reached.
        view.finish(out);
        out += "\r\n";
        show(out);
        modes_.suspend();
      }
      continue;
    }
    if (event >= EditEvent::kLineDone) {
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
    show(out);
    const short events =
        watch.waitForInput(reportsAwaited > 0 ? millisecondsUntil(reportDeadline) : -1);
    hungUp = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
}

}  // namespace primi
