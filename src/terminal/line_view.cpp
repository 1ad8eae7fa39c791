// The view of terminal replies.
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
// (BEL and the question go out from the terminal input.)
#include "terminal/line_view.hpp"

#include <cassert>

#include "console/code_page.hpp"

namespace primi {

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

}  // namespace primi
