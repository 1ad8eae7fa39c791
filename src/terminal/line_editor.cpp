// The line editor of terminal replies.
//
// Read from the terminal (ESC is 0x1B, BEL 0x07; every other sequence is
// consumed whole and ignored):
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
//   ESC ] <string> BEL, ESC ] <string> ESC \  an OSC (a pasted window title)
//   ESC P, ESC _, ESC ^, ESC X <string> ESC \ a DCS, APC, PM or SOS
//   ESC ESC                                  the first ESC alone
//   ESC <any other byte>                     ESC alone, then the byte as typed
//   ESC and nothing within kEscapeWait       ESC alone (lonelyEscape)
// A string holds the bytes 0x20..0x7E and 0x80..0xFF. An ESC alone is ignored.
// The controls 0x7F and 0x08 (Backspace), 0x15 (Ctrl-U, clear the line),
// 0x17 (Ctrl-W, the word before the cursor), 0x0B (Ctrl-K, the line from the
// cursor on), 0x0D and 0x0A (Enter), 0x04 (Ctrl-D), 0x03 (Ctrl-C), 0x1A
// (Ctrl-Z). A byte that fits no sequence (a control byte in a string among
// them) cuts it off and counts as typed by itself.
//
// Written to the terminal:
//   ESC [ n A    cursor up n rows
//   ESC [ n C    cursor right n columns
//   ESC [ n D    cursor left n columns
//   ESC [ J      erase from the cursor to the end of the screen
//   ESC [ 6 n    ask where the cursor is, after a change of width
//   CR, CR LF    to the start of the row, of the next row (scrolling at the bottom)
//   BEL          characters refused, once in a run of them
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
constexpr unsigned char kBell = 0x07;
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

void LineEditor::startLine(int history) {
  assert(history == kNoHistory || (history >= 0 && history < kHistoryCount));
  line_.length = 0, cursor_ = 0;
  history_ = history == kNoHistory ? nullptr : &histories_[static_cast<std::size_t>(history)];
  age_ = 0;
  mode_ = Mode::kText;
  refusing_ = false;
  char cut[Utf8Decoder::kMaxOutput];
  decoder_.finish(cut);
}

void LineEditor::lonelyEscape() {
  if (mode_ == Mode::kEscape) mode_ = Mode::kText;
}

EditEvent LineEditor::feed(unsigned char byte) {
  EditEvent event = EditEvent::kNone;
  switch (mode_) {
    case Mode::kText:
      event = textByte(byte);
      break;
    case Mode::kEscape:
      event = escapeByte(byte);
      break;
    case Mode::kControlSequence:
      if (byte >= 0x30 && byte <= 0x3F) {
        if (parameterCount_ < static_cast<int>(parameters_.size())) {
          parameters_[static_cast<std::size_t>(parameterCount_)] = static_cast<char>(byte);
        }
        ++parameterCount_;
        noteReportByte(byte);
      } else if (byte >= 0x20 && byte <= 0x2F) {
        intermediates_ = true;
      } else {
        mode_ = Mode::kText;
        event = byte >= 0x40 && byte <= 0x7E ? controlSequence(byte) : textByte(byte);
      }
      break;
    case Mode::kSingleShift:
      mode_ = Mode::kText;
      event = byte >= 0x20 && byte <= 0x7E ? singleShift(byte) : textByte(byte);
      break;
    case Mode::kString:
    case Mode::kStringEscape:
      event = stringByte(byte);
      break;
  }
  // One bell for a run of refused characters, however long: a paste beyond
  // the line's room rings once.
  if (event == EditEvent::kBell) {
    if (refusing_) event = EditEvent::kNone;
    refusing_ = true;
  } else if (event != EditEvent::kNone && event != EditEvent::kCursorReport) {
    refusing_ = false;
  }
  return event;
}

// The byte after an ESC: what sequence it begins, if any.
EditEvent LineEditor::escapeByte(unsigned char byte) {
  mode_ = Mode::kText;
  switch (byte) {
    case '[':
      mode_ = Mode::kControlSequence;
      parameterCount_ = 0, intermediates_ = false;
      reportNumbers_ = {}, reportFields_ = 0;
      return EditEvent::kNone;
    case 'O':
      mode_ = Mode::kSingleShift;
      return EditEvent::kNone;
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      mode_ = Mode::kString;
      bellEndsString_ = byte == ']';
      return EditEvent::kNone;
    default:
      // ESC ESC starts afresh; after a lone ESC the byte is a key of its own.
      return textByte(byte);
  }
}

// A byte of a string: its body, its end, or a byte that cuts it off.
EditEvent LineEditor::stringByte(unsigned char byte) {
  if (mode_ == Mode::kStringEscape) {
    if (byte == '\\') {
      mode_ = Mode::kText;  // ST
      return EditEvent::kNone;
    }
    return escapeByte(byte);  // the ESC begins another sequence
  }
  if (byte == kEscape) {
    mode_ = Mode::kStringEscape;
  } else if (byte == kBell && bellEndsString_) {
    mode_ = Mode::kText;
  } else if (byte < 0x20 || byte == kDelete) {
    mode_ = Mode::kText;
    return textByte(byte);
  }
  return EditEvent::kNone;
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
    if (history_ != nullptr) history_->keep(line_);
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
    reportedRow_ = reportNumbers_[0] - 1;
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
      return history_ != nullptr && age_ < history_->count() ? recall(age_ + 1) : EditEvent::kNone;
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

// Shows the reply `age` back from the newest (1..count of the history), or
// the line being typed (0), with the cursor at its end.
EditEvent LineEditor::recall(int age) {
  assert(history_ != nullptr && age >= 0 && age <= history_->count() && age != age_);
  if (age_ == 0) draft_ = line_;
  age_ = age;
  line_ = age == 0 ? draft_ : history_->at(age);
  cursor_ = line_.length;
  return EditEvent::kChanged;
}

void ReplyHistory::keep(const Line& line) {
  if (line.length == 0) return;
  if (count_ > 0 && line.view() == lines_[static_cast<std::size_t>(newest_)].view()) return;
  newest_ = (newest_ + 1) % kSize;
  lines_[static_cast<std::size_t>(newest_)] = line;
  if (count_ < kSize) ++count_;
}

const ReplyHistory::Line& ReplyHistory::at(int age) const {
  assert(age >= 1 && age <= count_);
  return lines_[static_cast<std::size_t>((newest_ - (age - 1) + kSize) % kSize)];
}

void LineView::setHeight(int height) {
  height_ = height > 0 ? height : 1 << 20;
}

void LineView::begin(std::string_view prefix, int width, std::string& out) {
  assert(width > 0);
  width_ = width;
  row_ = 0, column_ = 0, lowestRow_ = 0;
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
  reached();
}

void LineView::draw(std::string_view text, int cursor, std::string& out) {
  assert(cursor >= 0 && static_cast<std::size_t>(cursor) <= text.size());
  std::size_t same = 0;
  while (same < text.size() && same < shown_.size() && text[same] == shown_[same]) ++same;
  if (same < text.size() || same < shown_.size()) {
    const int end = start_ + static_cast<int>(text.size());
    if (same < text.size() && writeFrom(start_ + static_cast<int>(same), text, same, out)) {
      settle(end, out);
    }
    if (text.size() < shown_.size()) {
      // Its row exists: the longer line reached it. Above the screen, the
      // rows from the screen's first on are the line's no more.
      if (end / width_ < top()) {
        moveTo(top(), 0, out);
      } else {
        moveToOffset(end, out);
      }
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
// Gives whether the cursor ends where the writing put it (settle); when not,
// the view has it in place already.
bool LineView::writeFrom(int offset, std::string_view text, std::size_t same, std::string& out) {
  assert(same < text.size() && offset == start_ + static_cast<int>(same));
  const int end = start_ + static_cast<int>(text.size());
  if (offset / width_ < top()) {
    // The rows above the screen are out of reach: the writing starts at the
    // first row on it, with what prefix and line hold there; when they end
    // above it, nothing is written and the cursor stays there.
    const int first = top() * width_;
    moveTo(top(), 0, out);
    if (end <= first) return false;
    if (first < start_) {
      out += cp437ToUtf8(std::string_view(prefix_).substr(static_cast<std::size_t>(first)));
    }
    out += cp437ToUtf8(text.substr(static_cast<std::size_t>(std::max(0, first - start_))));
    lastWrappedRow_ = std::max(lastWrappedRow_, (end - 1) / width_);
    return true;
  }
  if (offset > 0 && offset % width_ == 0) {
    moveTo(offset / width_ - 1, width_ - 1, out);
    const char before = same > 0 ? text[same - 1] : prefix_.back();
    out += cp437ToUtf8(std::string_view(&before, 1));
  } else {
    moveToOffset(offset, out);
  }
  out += cp437ToUtf8(text.substr(same));
  lastWrappedRow_ = std::max(lastWrappedRow_, (end - 1) / width_);
  return true;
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
  row_ = 0, column_ = 0, lowestRow_ = 0;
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
    // Its row exists: the line began there; or it is above the screen, from
    // whose first row on the line is erased.
    if (start_ / width_ < top()) {
      moveTo(top(), 0, out);
    } else {
      moveToOffset(start_, out);
    }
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
  // No further up than the screen's first row, where the terminal stops.
  row = std::max(row, top());
  if (row > row_) {
    for (; row_ < row; ++row_) out += "\r\n";
    column_ = 0;
    reached();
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
// so that none reaches the shell or the next reply. The keys that come before
// them are kept for the next reply; the wait ends early when there is no room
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
      --owed;
    }
  }
}

std::optional<InputLine> TerminalLineInput::readLine(std::string_view row, int history) {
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
  view.setHeight(terminalHeight());
  view.begin(echo_ == Echo::kBeside ? std::string_view() : row, terminalWidth(), out);
  editor_.startLine(history);
  bool hungUp = false;
  // Cursor reports asked for after changes of width and not come yet, and
  // the end of the wait for them; meanwhile the line is not drawn, since
  // where the terminal has put it is not known.
  int reportsAwaited = 0;
  timespec reportDeadline{};
  // An ESC with nothing after it yet, and how long the bytes of a sequence
  // that it may begin are waited for.
  bool escapeWaiting = false;
  timespec escapeDeadline{};
  for (;;) {
    // After a stop, and after a return from the background, raw mode again
    // before any key is read: while the program is still in the background
    // this stops it (SIGTTOU) until it is brought to the foreground.
    const bool stopped = modes_.takeStopped();
    const bool continued = modes_.takeContinued();
    if (stopped || continued) modes_.set(TerminalMode::kRaw);

    // A burst: every byte that has come, up to one that ends the line or
    // stops the program; the rest stays in the terminal for later.
    EditEvent event = EditEvent::kNone;
    bool refused = false;
    bool anyByte = false;
    int reports = 0;
    for (;;) {
      unsigned char byte = 0;
      const int got = nextByte(byte);
      if (got != 1) {
        // An error ends the input like Ctrl-D.
        if (got < 0) event = EditEvent::kEndOfInput;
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
    // A lone Esc is told from the start of a sequence by the time until the
    // next byte, as line readers do.
    if (!editor_.escapePending()) {
      escapeWaiting = false;
    } else if (anyByte || !escapeWaiting) {
      escapeWaiting = true;
      escapeDeadline = monotonicAfter(kEscapeWaitMilliseconds);
    } else if (millisecondsUntil(escapeDeadline) == 0) {
      editor_.lonelyEscape();
      escapeWaiting = false;
    }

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
    const bool resized = modes_.takeResized();
    const int width = terminalWidth();
    view.setHeight(terminalHeight());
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
    } else if (reportsDone && reportsAwaited == 0 && modes_.resizePending()) {
      // A change of width that the report may or may not show: the report
      // asked for after it tells.
    } else if (reportsDone && reportsAwaited == 0) {
      const int column = std::min(editor_.reportedColumn(), width - 1);
      view.redraw(width, view.rowsAfterResize(width, column, resizing_), editor_.text(),
                  editor_.cursor(), out);
    } else if ((resized || reportsAwaited > 0) &&
               (ending || millisecondsUntil(reportDeadline) == 0)) {
      if (!ending) reportsAwaited = 0;
      view.redraw(width, view.cursorRow(), editor_.text(), editor_.cursor(), out);
    } else if (reportsAwaited > 0) {
      // The drawing waits for the report.
    } else if (continued) {
      view.redraw(width, view.cursorRow(), editor_.text(), editor_.cursor(), out);
    } else {
      view.draw(editor_.text(), editor_.cursor(), out);
    }
    if (refused) out += '\a';

    if (ending) {
      // The answers still owed are taken before the program stops or goes
      // on, so that none is left for the shell or read into the next reply.
      show(out);
      awaitReports(reportsAwaited, reportDeadline, watch);
      reportsAwaited = 0;
    }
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
    int wait = reportsAwaited > 0 ? millisecondsUntil(reportDeadline) : -1;
    if (escapeWaiting) {
      const int escapeLeft = millisecondsUntil(escapeDeadline);
      wait = wait < 0 ? escapeLeft : std::min(wait, escapeLeft);
    }
    const short events = watch.waitForInput(wait);
    hungUp = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
}

}  // namespace primi
