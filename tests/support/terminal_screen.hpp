// A model of a VT100-style terminal of a given width and height (unbounded, or
// a screen of that many rows below the rows scrolled off it), for reading back
// what the program draws: UTF-8 characters, CR, LF, BS, BEL and the control
// sequences ESC [ n A/B/C/D/G/H/J/K, ESC 7 and ESC 8 (the cursor saved, put
// back on the cell saved, not waiting to wrap, as tmux has it). A character
// written in the last column
// leaves the cursor there, waiting to wrap, until the next character wraps it
// to the next row (a cursor move or an erase ends the wait); a wrap or a line
// feed on the screen's last row scrolls it up, and the cursor never moves
// above its first row. ESC [ 6 n is answered with the cursor's place on the
// screen, ESC [ row ; column R, counted from 1 (a cursor waiting to wrap in
// the last column). Any other escape sequence is recorded as unknown.
//
// A change of width either keeps the rows as they are, cut or padded with
// blanks, the cursor on its row, in the last column at most; or reflows them
// as tmux does: every run of rows joined by the terminal's own wraps is one
// line (an erase from the first column of a row on parts it from the row
// above), wrapped again at the new width (cells never written at its end
// dropped); the cursor keeps its place in its line, a cursor waiting to wrap
// its place after the last character, where it waits again when the line
// fills its last row; and it keeps its row on the screen, the rows above it
// going into the rows scrolled off or coming back from them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace primi::testing {

class TerminalScreen {
 public:
  // height 0: unbounded, no row ever scrolls off.
  explicit TerminalScreen(int width, int height = 0) : width_(width), height_(height) {}

  enum class Resize { kCut, kReflow };

  void feed(std::string_view bytes);
  // `trackedRow`, when given, names a row that begins a line (one the rows
  // above do not wrap into); it is set to that line's first row after the
  // change.
  void resize(int width, Resize how = Resize::kCut, int* trackedRow = nullptr);

  // The answers to ESC [ 6 n since the last call, for the program.
  std::string takeReplies();
  // The ESC [ 6 n answered so far.
  int reportsAnswered() const { return reportsAnswered_; }

  // Row r in UTF-8 without its trailing blanks; "" below the last row.
  std::string row(int r) const;
  int rowCount() const { return static_cast<int>(rows_.size()); }
  // Every row, those scrolled off the screen first, each ended by "\n",
  // trailing blanks dropped.
  std::string text() const;
  // The first row on the screen; the screen's rows, as text() writes them.
  int screenTop() const { return screenTop_; }
  std::string screenText() const;

  int cursorRow() const { return row_; }
  bool wrapPending() const { return wrapPending_; }
  int cursorColumn() const { return column_; }
  int bells() const { return bells_; }
  const std::vector<std::string>& unknownSequences() const { return unknown_; }

 private:
  void put(char32_t c);
  void sequence(std::string_view parameters, char finalByte);
  void ensureRow(int r);
  void reflow(int width, int* trackedRow);
  // After the cursor moved down: the screen scrolled so that it shows it.
  void followCursor();

  // A cell never written, or erased.
  static constexpr char32_t kEmpty = 0;

  int width_;
  int height_;
  int screenTop_ = 0;
  std::vector<std::u32string> rows_;
  // wrapped_[r]: row r went on into row r + 1 by the terminal's own wrap.
  std::vector<bool> wrapped_;
  std::string replies_;
  int reportsAnswered_ = 0;
  int row_ = 0;
  int column_ = 0;
  bool wrapPending_ = false;
  int bells_ = 0;
  std::vector<std::string> unknown_;
  // The cell ESC 7 saved: row, column.
  std::pair<int, int> saved_{0, 0};
  // Decoding state across feed calls.
  std::string partial_;
};

}  // namespace primi::testing
