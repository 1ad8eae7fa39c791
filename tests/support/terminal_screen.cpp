/*
 * Applies a program's output bytes to a grid of cells as a terminal would. feed() splits the bytes
 * into characters for put() and escape sequences for sequence(), which move the cursor and change
 * rows_; the text functions read the grid back. rows_ and wrapped_ run in parallel and must change
 * length together. With a height set, screenTop_ is the first visible row, and the rows above it
 * are those scrolled off.
 */
#include "support/terminal_screen.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "console/code_page.hpp"

namespace primi::testing {
namespace {

// A stray continuation byte (0x80 to 0xBF) counts as a character of its own, so feed() still moves
// forward on malformed text.
int utf8Length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

// Rows are made on demand, because the cursor can move below the last one without writing; call
// this before indexing rows_ or wrapped_ with row_.
void TerminalScreen::ensureRow(int r) {
  while (static_cast<int>(rows_.size()) <= r) {
    rows_.emplace_back(static_cast<std::size_t>(width_), kEmpty);
    wrapped_.push_back(false);
  }
}

// Scrolling moves the window and keeps the rows: at height 24, a cursor on row 24 makes screenTop_
// 1. With height 0 nothing scrolls.
void TerminalScreen::followCursor() {
  if (height_ > 0 && row_ >= screenTop_ + height_) screenTop_ = row_ - height_ + 1;
}

// The wrap is deferred: at width 80 the 80th character leaves the cursor in column 79 with
// wrapPending_ set, and only the 81st moves to the next row. A line of exactly 80 followed by a
// newline thus leaves no blank row. The wrapped_ flag set here is what lets reflow() join the two
// rows again.
void TerminalScreen::put(char32_t c) {
  if (wrapPending_) {
    ensureRow(row_);
    wrapped_[static_cast<std::size_t>(row_)] = true;
    ++row_, column_ = 0;
    wrapPending_ = false;
    followCursor();
  }
  ensureRow(row_);
  rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = c;
  if (column_ == width_ - 1) {
    wrapPending_ = true;
  } else {
    ++column_;
  }
}

void TerminalScreen::sequence(std::string_view parameters, char finalByte) {
  const int n = parameters.empty() ? 1 : std::max(1, std::atoi(std::string(parameters).c_str()));
  // An erase while the cursor waits to wrap leaves its row alone and the
  // cursor waiting, as tmux has it: the cursor stands past the row's end.
  const bool waiting = wrapPending_;
  wrapPending_ = false;
  switch (finalByte) {
    case 'A':
      row_ = std::max(screenTop_, row_ - n);
      return;
    case 'B':
      row_ += n;
      if (height_ > 0) row_ = std::min(row_, screenTop_ + height_ - 1);
      return;
    case 'C':
      column_ = std::min(width_ - 1, column_ + n);
      return;
    case 'D':
      column_ = std::max(0, column_ - n);
      return;
    case 'G':
      column_ = std::min(width_ - 1, n - 1);
      return;
    case 'H':
      if (parameters.empty()) {
        row_ = screenTop_, column_ = 0;
        return;
      }
      break;
    case 'J':
      if (parameters.empty() || parameters == "0") {
        ensureRow(row_);
        auto& current = rows_[static_cast<std::size_t>(row_)];
        if (!waiting) std::fill(current.begin() + column_, current.end(), kEmpty);
        wrapPending_ = waiting;
        // The rows below are dropped, not blanked; ensureRow() makes them anew when the cursor
        // gets there.
        rows_.resize(static_cast<std::size_t>(row_ + 1));
        wrapped_.resize(rows_.size());
        wrapped_[static_cast<std::size_t>(row_)] = false;
        // Erased from its first column on, the row is no longer one the row
        // above wrapped into (as tmux has it).
        if (column_ == 0 && !waiting && row_ > 0)
          wrapped_[static_cast<std::size_t>(row_ - 1)] = false;
        return;
      }
      if (parameters == "2") {
        // Rows scrolled off survive and the cursor stays put. The minimum keeps resize() from
        // growing rows_ with rows that have no cells.
        rows_.resize(static_cast<std::size_t>(std::min(screenTop_, rowCount())));
        wrapped_.resize(rows_.size());
        return;
      }
      break;
    case 'K':
      if (parameters.empty() || parameters == "0") {
        ensureRow(row_);
        auto& current = rows_[static_cast<std::size_t>(row_)];
        if (!waiting) std::fill(current.begin() + column_, current.end(), kEmpty);
        wrapPending_ = waiting;
        return;
      }
      break;
    case 'n':
      if (parameters == "6") {
        // The report counts from 1 and from the top of the visible screen: row_ 30, screenTop_ 7
        // and column_ 4 answer ESC [ 24 ; 5 R.
        replies_ += "\x1b[" + std::to_string(row_ - screenTop_ + 1) + ";" +
                    std::to_string(column_ + 1) + "R";
        ++reportsAnswered_;
        return;
      }
      break;
    default:
      break;
  }
  // Handled sequences have returned by now; what arrives here is recorded instead of silently
  // ignored.
  unknown_.push_back("ESC [" + std::string(parameters) + finalByte);
}

void TerminalScreen::feed(std::string_view bytes) {
  // A read may end inside a sequence or a UTF-8 character. The loop then breaks with i at its
  // start, and the tail waits in partial_ for the next call.
  partial_ += bytes;
  std::size_t i = 0;
  const std::size_t size = partial_.size();
  while (i < size) {
    const auto byte = static_cast<unsigned char>(partial_[i]);
    if (byte == 0x1B) {
      if (i + 1 >= size) break;
      if (partial_[i + 1] == '7') {
        saved_ = {row_, column_};
        i += 2;
        continue;
      }
      if (partial_[i + 1] == '8') {
        // Back to the cell saved, no longer waiting to wrap, as tmux has it.
        row_ = saved_.first, column_ = std::min(saved_.second, width_ - 1);
        wrapPending_ = false;
        i += 2;
        continue;
      }
      if (partial_[i + 1] != '[') {
        unknown_.push_back("ESC " + partial_.substr(i + 1, 1));
        i += 2;
        continue;
      }
      std::size_t end = i + 2;
      while (end < size && !(partial_[end] >= 0x40 && partial_[end] <= 0x7E)) ++end;
      if (end >= size) break;
      sequence(std::string_view(partial_).substr(i + 2, end - i - 2), partial_[end]);
      i = end + 1;
    } else if (byte == '\r') {
      column_ = 0, wrapPending_ = false, ++i;
    } else if (byte == '\n') {
      // A line feed keeps the column; going back to column 0 takes a carriage return of its own.
      ++row_, wrapPending_ = false, ++i;
      ensureRow(row_);
      followCursor();
    } else if (byte == '\b') {
      if (column_ > 0) --column_;
      wrapPending_ = false, ++i;
    } else if (byte == '\a') {
      ++bells_, ++i;
    } else if (byte < 0x20) {
      ++i;
    } else {
      const int length = utf8Length(byte);
      if (i + static_cast<std::size_t>(length) > size) break;
      // The mask strips the length bits of the lead byte: for "è" (C3 A8), 0xC3 & 0x1F is 3, and 3
      // << 6 | 0x28 gives 0xE8.
      char32_t c = length == 1 ? byte : byte & (0x7F >> length);
      for (int k = 1; k < length; ++k)
        c = (c << 6) | (partial_[i + static_cast<std::size_t>(k)] & 0x3F);
      put(c);
      i += static_cast<std::size_t>(length);
    }
  }
  partial_.erase(0, i);
}

void TerminalScreen::resize(int width, Resize how, int* trackedRow) {
  if (how == Resize::kReflow) {
    const int screenRow = row_ - screenTop_;
    reflow(width, trackedRow);
    // The cursor keeps its row on the screen: the rows above it go into the
    // rows scrolled off, or come back from them.
    if (height_ > 0) screenTop_ = std::max(0, row_ - screenRow);
  } else {
    for (auto& cells : rows_) cells.resize(static_cast<std::size_t>(width), kEmpty);
    column_ = std::min(column_, width - 1);
    wrapPending_ = false;
    if (height_ > 0) {
      // The rows shown are the last ones, the cursor's among them.
      screenTop_ = std::max(0, std::max(rowCount(), row_ + 1) - height_);
      // A cursor above the last height_ rows pulls the window up: with 40 rows, height 24 and the
      // cursor on row 10, the top goes from 16 to 10.
      screenTop_ = std::min(screenTop_, row_);
    }
  }
  // Set last, since ensureRow() inside reflow() must still pad to the old width.
  width_ = width;
}

// Joins wrapped rows into whole lines, cuts these at the new width and carries the cursor along.
// The new rows are built aside because the loop still reads the old ones. A tracked row is mapped
// only if it begins a line; otherwise its number comes back unchanged.
void TerminalScreen::reflow(int width, int* trackedRow) {
  ensureRow(row_);
  std::vector<std::u32string> rows;
  std::vector<bool> wrapped;
  int newRow = 0;
  int newColumn = 0;
  bool newWaits = false;
  int newTracked = trackedRow != nullptr ? *trackedRow : 0;
  const int count = rowCount();
  for (int r = 0; r < count;) {
    const int first = r;
    std::u32string line;
    int cursorOffset = -1;
    for (bool goesOn = true; goesOn && r < count; ++r) {
      if (r == row_) {
        // The offset counts from the start of the joined line; a waiting cursor stands one past
        // its column.
        cursorOffset = static_cast<int>(line.size()) + column_ + (wrapPending_ ? 1 : 0);
      }
      line += rows_[static_cast<std::size_t>(r)];
      goesOn = wrapped_[static_cast<std::size_t>(r)];
    }
    // Only cells never written are trimmed; spaces the program wrote count as part of the line.
    std::size_t used = line.size();
    while (used > 0 && line[used - 1] == kEmpty) --used;
    // A cursor at the end of a line that fills its last row waits to wrap
    // there; anywhere else it stands in a cell of the line.
    const bool waits = cursorOffset > 0 && static_cast<std::size_t>(cursorOffset) == used &&
                       cursorOffset % width == 0;
    if (cursorOffset >= 0 && !waits) {
      used = std::max(used, static_cast<std::size_t>(cursorOffset) + 1);
    }
    line.resize(used);
    const auto w = static_cast<std::size_t>(width);
    // An empty line still takes one row; 100 cells at width 40 take three.
    const std::size_t rowsOfLine = std::max<std::size_t>(1, (used + w - 1) / w);
    const int lineStart = static_cast<int>(rows.size());
    if (trackedRow != nullptr && *trackedRow == first) newTracked = lineStart;
    for (std::size_t k = 0; k < rowsOfLine; ++k) {
      std::u32string cells = line.substr(std::min(used, k * w), w);
      cells.resize(w, kEmpty);
      rows.push_back(std::move(cells));
      wrapped.push_back(k + 1 < rowsOfLine);
    }
    if (cursorOffset >= 0) {
      newWaits = waits;
      // At width 40, a waiting offset of 80 lands on cell 79, the line's second row, column 39; an
      // offset of 85 that does not wait lands on its third row, column 5.
      const int cell = waits ? cursorOffset - 1 : cursorOffset;
      newRow = lineStart + cell / width;
      newColumn = cell % width;
    }
  }
  rows_ = std::move(rows);
  wrapped_ = std::move(wrapped);
  row_ = newRow, column_ = newColumn;
  wrapPending_ = newWaits;
  if (trackedRow != nullptr) *trackedRow = newTracked;
}

std::string TerminalScreen::takeReplies() {
  std::string replies;
  replies.swap(replies_);
  return replies;
}

// Trailing spaces are dropped whether written or not, so a comparison can't tell them apart; a row
// outside the grid reads as empty.
std::string TerminalScreen::row(int r) const {
  if (r < 0 || r >= static_cast<int>(rows_.size())) return "";
  const auto& cells = rows_[static_cast<std::size_t>(r)];
  std::size_t used = cells.size();
  while (used > 0 && (cells[used - 1] == U' ' || cells[used - 1] == kEmpty)) --used;
  std::string out;
  for (std::size_t k = 0; k < used; ++k) appendUtf8(out, cells[k] == kEmpty ? U' ' : cells[k]);
  return out;
}

std::string TerminalScreen::text() const {
  std::string out;
  for (int r = 0; r < rowCount(); ++r) out += row(r) + "\n";
  return out;
}

// Unlike text(), leaves out the rows scrolled off.
std::string TerminalScreen::screenText() const {
  std::string out;
  const int end = height_ > 0 ? std::min(rowCount(), screenTop_ + height_) : rowCount();
  for (int r = screenTop_; r < end; ++r) out += row(r) + "\n";
  return out;
}

}  // namespace primi::testing
