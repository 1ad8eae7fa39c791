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
//   ESC [ n C    cursor right n columns (999: to the last column)
//   ESC [ n D    cursor left n columns
//   ESC [ J      erase from the cursor to the end of the screen
//   ESC [ 6 n    ask where the cursor is, after a change of width (kCursorQuestion)
//   ESC 7, ESC 8 save the cursor, put it back (within kCursorQuestion)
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
#include <utility>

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

void LineView::begin(std::string_view prefix, int width) {
  assert(width > 0);
  width_ = width;
  firstOnScreen_ = 0, lowestRow_ = 0;
  prefix_ = prefix;
  start_ = static_cast<int>(prefix.size());
  shown_.clear();
  settle(start_);
}

void LineView::writeCells(int from, int to, std::string& out) const {
  assert(from >= 0 && from <= to && to <= end());
  const std::string_view prefix(prefix_);
  const std::string_view line(shown_);
  if (from < start_) {
    out += cp437ToUtf8(prefix.substr(static_cast<std::size_t>(from),
                                     static_cast<std::size_t>(std::min(to, start_) - from)));
  }
  if (to > start_) {
    const int first = std::max(from, start_) - start_;
    out += cp437ToUtf8(line.substr(static_cast<std::size_t>(first),
                                   static_cast<std::size_t>(to - start_ - first)));
  }
}

// The cursor has just been put at offset `end` from the origin by writing:
// where that is a whole number of rows, it waits to wrap in the last column
// of the row before.
void LineView::settle(int end) {
  waiting_ = end > 0 && end % width_ == 0;
  row_ = waiting_ ? end / width_ - 1 : end / width_;
  column_ = waiting_ ? width_ - 1 : end % width_;
  reached();
}

// A cursor waiting to wrap is put on the cell it waits in.
void LineView::stepOntoCell(std::string& out) {
  if (!waiting_) return;
  out += width_ > 1 ? "\x1b[D\x1b[C" : "\r";
  waiting_ = false;
}

// Whether the cursor at offset `offset` waits to wrap in the last column, as
// the terminal leaves it after writing there: at the end of a line that
// fills its last row.
bool LineView::waitsAt(int offset, int width) const {
  return offset > 0 && offset == end() && offset % width == 0;
}

void LineView::draw(std::string_view text, int cursor, std::string& out) {
  assert(cursor >= 0 && static_cast<std::size_t>(cursor) <= text.size());
  std::size_t same = 0;
  while (same < text.size() && same < shown_.size() && text[same] == shown_[same]) ++same;
  if (same < text.size() || same < shown_.size()) {
    const bool shorter = text.size() < shown_.size();
    shown_ = text;
    if (same < text.size()) writeFrom(start_ + static_cast<int>(same), text, same, out);
    if (shorter) eraseFrom(end(), out);
  }
  moveToOffset(start_ + cursor, out);
}

// Writes text[same..] from offset = start_ + same on, shown_ already text.
void LineView::writeFrom(int offset, std::string_view text, std::size_t same, std::string& out) {
  assert(same < text.size() && offset == start_ + static_cast<int>(same));
  if (offset / width_ < top()) {
    // The rows above the screen are out of reach: the writing starts at the
    // first row on it, with what prefix and line hold there; when they end
    // above it, nothing is written and the cursor stays there.
    const int first = top() * width_;
    moveTo(top(), 0, out);
    if (end() <= first) return;
    writeCells(first, end(), out);
  } else {
    placeForWriting(offset, out);
    out += cp437ToUtf8(text.substr(same));
  }
  settle(end());
}

// Erases from offset = end() on, where nothing of the line is left.
void LineView::eraseFrom(int offset, std::string& out) {
  assert(offset == end());
  if (offset / width_ < top()) {
    // Above the screen: the rows from its first on are the line's no more.
    moveTo(top(), 0, out);
    out += "\x1b[J";
    return;
  }
  if (offset == 0 || offset % width_ != 0) {
    placeForWriting(offset, out);
    out += "\x1b[J";
    return;
  }
  // An erase from the first column of a row inside the line would part that
  // row from the row above; from the row below the line's last, it would
  // leave that row below the line. Where the line fills its last row, the
  // erase starts on its last character, which is written again, from the
  // one before when it stands in the first column (a terminal one column
  // wide), so that the terminal wraps into its row by itself.
  const int last = offset - 1;
  moveTo(last / width_, last % width_, out);
  out += "\x1b[J";
  const int from = last > 0 && last % width_ == 0 ? last - 1 : last;
  if (from < last) moveTo(from / width_, from % width_, out);
  writeCells(from, offset, out);
  settle(offset);
}

// Puts the cursor where the next character written goes to offset `offset`
// (0..end()): to the right by writing again the cells it passes, so that at
// a row's end it waits to wrap and the terminal wraps into the next row by
// itself; to the left onto the cell.
void LineView::placeForWriting(int offset, std::string& out) {
  assert(offset >= 0 && offset <= end());
  const int from = position();
  if (offset == from) return;
  if (offset > from) {
    writeCells(from, offset, out);
    settle(offset);
    return;
  }
  moveTo(offset / width_, offset % width_, out);
}

// Puts the cursor before the cell at offset `offset` (0..end()) where it
// shows there: on that cell, or at the end of a line that fills its last
// row, waiting to wrap after its last cell (waitsAt). To the right by writing
// again the cells it passes (onto a row's first cell that one as well, then
// a step back), to the left by moving.
void LineView::moveToOffset(int offset, std::string& out) {
  assert(offset >= 0 && offset <= end());
  const int from = position();
  const bool waits = waitsAt(offset, width_);
  if (offset == from && waiting_ == waits) return;
  if (offset < from) {
    if (!waits || (offset - 1) / width_ < top()) {
      moveTo(offset / width_, offset % width_, out);
      return;
    }
    moveTo((offset - 1) / width_, width_ - 1, out);
    writeCells(offset - 1, offset, out);
  } else if (!waits && offset > 0 && offset % width_ == 0) {
    writeCells(from, offset + 1, out);
    settle(offset + 1);
    moveTo(offset / width_, 0, out);
    return;
  } else {
    writeCells(from, offset, out);
  }
  settle(offset);
}

LineView::Resizing LineView::ResizeHistory::way() const {
  if (cut_ == reflowed_) return latest_;
  return cut_ > reflowed_ ? Resizing::kCut : Resizing::kReflow;
}

void LineView::ResizeHistory::saw(Resizing way) {
  if (way == Resizing::kCut) ++cut_;
  if (way == Resizing::kReflow) ++reflowed_;
  latest_ = way;
}

LineView::Reading LineView::read(int width, int column, ResizeHistory& seen) const {
  assert(width > 0 && column >= 0);
  const Resizing known = seen.way();
  const int shownColumn = std::min(column, width - 1);
  const bool cut = shownColumn == std::min(column_, width - 1);
  // Reflowed, the cursor keeps its place in the line, as tmux keeps it; a
  // place next to it only on a terminal not seen to cut and three columns
  // wide or more: a drawing taken at a width that had changed again may
  // leave the cursor one cell on there, and on one that cuts, where the
  // rows want drawing afresh anyway.
  //
  // At the end of a line that now fills its last row the cursor waits to wrap
  // there, or stands at the start of the row below, as terminals differ.
  const int place = position();
  const std::array<int, 3> near = {place, place + 1, place - 1};
  const int nearest = width < 3 || known == Resizing::kCut ? 1 : 3;
  int reflowedPlace = -1;
  bool waits = false;
  for (int k = 0; k < nearest && reflowedPlace < 0; ++k) {
    const int candidate = near[static_cast<std::size_t>(k)];
    if (candidate < 0 || candidate > end()) continue;
    waits = waitsAt(candidate, width) && shownColumn == width - 1;
    if (waits || candidate % width == shownColumn) reflowedPlace = candidate;
  }
  const Reading reflowed{true, reflowedPlace, waits, 0};
  const Reading cutRows{false, 0, false, row_};
  if (reflowedPlace >= 0 && !cut) {
    seen.saw(Resizing::kReflow);
    return reflowed;
  }
  if (cut && reflowedPlace < 0) {
    seen.saw(Resizing::kCut);
    return cutRows;
  }
  if (cut) {
    // Both readings give the column.
    if (known == Resizing::kCut) return cutRows;
    const bool oneRow = end() <= width_ && end() <= width;
    if (known == Resizing::kReflow || oneRow) return reflowed;
    return {true, reflowedPlace, waits, 0, true};
  }
  const int reflowedRows = (waitsAt(place, width) ? place - 1 : place) / width;
  return known == Resizing::kCut ? cutRows : Reading{false, 0, false, reflowedRows};
}

int LineView::rowsAfterResize(int width, int column, ResizeHistory& seen) const {
  const Reading reading = read(width, column, seen);
  if (!reading.reflowed) return reading.rowsUp;
  return (reading.waits ? reading.place - 1 : reading.place) / width;
}

bool LineView::resize(int width, int screenRow, int column, int columnAfter, ResizeHistory& seen,
                      std::string_view text, int cursor, std::string& out) {
  assert(screenRow >= 0 && columnAfter >= 0 && columnAfter < width);
  const Reading reading = read(width, column, seen);
  if (!reading.reflowed) {
    drawFrom(width, std::min(reading.rowsUp, screenRow), text, cursor, out);
    return true;
  }
  recount(width, reading.place, reading.waits, screenRow);
  column_ = columnAfter, waiting_ = false;
  if (reading.guess) return false;
  draw(text, cursor, out);
  return true;
}

void LineView::resize(int width, Resizing seen, std::string_view text, int cursor,
                      std::string& out) {
  if (seen != Resizing::kReflow) {
    redraw(width, row_, text, cursor, out);
    return;
  }
  // In its place in the line, as tmux keeps it.
  const int place = position();
  const bool waits = waitsAt(place, width);
  recount(width, place, waits, (waits ? place - 1 : place) / width);
  // As kCursorQuestion leaves it.
  if (!waiting_ && column_ == 0 && width > 1) column_ = 1;
  waiting_ = false;
  draw(text, cursor, out);
}

// The terminal wrapped prefix and line again at `width` and shows the cursor
// at offset `place` from the origin, waiting to wrap after the cell before
// it or not, on the screen's row `screenRow`.
void LineView::recount(int width, int place, bool waits, int screenRow) {
  assert(place >= 0 && place <= end() && (!waits || waitsAt(place, width)));
  width_ = width;
  waiting_ = waits;
  const int cell = waiting_ ? place - 1 : place;
  row_ = cell / width, column_ = cell % width;
  firstOnScreen_ = std::max(0, row_ - screenRow);
  lowestRow_ = std::max(row_, end() > 0 ? (end() - 1) / width : 0);
}

void LineView::redraw(int width, int rowsUp, std::string_view text, int cursor, std::string& out) {
  assert(rowsUp >= 0);
  // The terminal stops the cursor at the screen's first row: the drawing
  // starts there when the origin is above it.
  drawFrom(width, std::min(rowsUp, row_ - top()), text, cursor, out);
}

void LineView::drawFrom(int width, int rowsUp, std::string_view text, int cursor,
                        std::string& out) {
  assert(width > 0 && rowsUp >= 0);
  if (rowsUp > 0) out += "\x1b[" + std::to_string(rowsUp) + "A";
  out += "\r\x1b[J";
  width_ = width;
  row_ = 0, column_ = 0, waiting_ = false;
  firstOnScreen_ = 0, lowestRow_ = 0;
  out += cp437ToUtf8(prefix_);
  settle(start_);
  shown_.clear();
  draw(text, cursor, out);
}

void LineView::finish(std::string& out) {
  moveToOffset(end(), out);
}

void LineView::erase(std::string& out) {
  if (!shown_.empty()) {
    shown_.clear();
    eraseFrom(start_, out);
  }
  placeForWriting(start_, out);
}

void LineView::moveTo(int row, int column, std::string& out) {
  assert(row >= 0 && column >= 0 && column < width_);
  // Terminals count a move from a cursor waiting to wrap from different
  // columns: from its cell, every one counts alike.
  stepOntoCell(out);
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

std::optional<InputLine> TerminalLineInput::endLine(LineView& view, EditEvent event,
                                                    std::string& out) {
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
  Reply reply;
  reply.view.setHeight(terminalHeight());
  reply.view.begin(echo_ == Echo::kBeside ? std::string_view() : row, terminalWidth());
  editor_.startLine(history);
  std::string out;
  for (;;) {
    // After a stop, and after a return from the background, raw mode again
    // before any key is read: while the program is still in the background
    // this stops it (SIGTTOU) until it is brought to the foreground.
    const bool stopped = modes_.takeStopped();
    const bool continued = modes_.takeContinued();
    if (stopped || continued) modes_.set(TerminalMode::kRaw);

    Burst burst = readBurst(reply);
    // A hang-up: the terminal reads as ready, and gives nothing.
    if (reply.hungUp && !burst.anyByte) burst.event = EditEvent::kEndOfInput;
    timeEscape(reply, burst.anyByte);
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
    if (burst.event == EditEvent::kSuspend) {
      suspend(reply.view, out);
      continue;
    }
    if (burst.event >= EditEvent::kLineDone) return endLine(reply.view, burst.event, out);
    show(out);
    const short events = watch.waitForInput(reply.waitMilliseconds());
    reply.hungUp = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
}

}  // namespace primi
