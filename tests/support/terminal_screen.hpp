// A model of a VT100-style terminal of a given width and unbounded height, for
// reading back what the program draws: UTF-8 characters, CR, LF, BS, BEL and
// the control sequences ESC [ n A/B/C/D/G/H/J/K. A character written in the
// last column leaves the cursor there until the next character wraps it to the
// next row. Any other escape sequence is recorded as unknown. A change of
// width keeps the rows as they are, cut or padded with blanks (no reflow),
// and the cursor on its row, in the last column at most.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace primi::testing {

class TerminalScreen {
 public:
  explicit TerminalScreen(int width) : width_(width) {}

  void feed(std::string_view bytes);
  void resize(int width);

  // Row r in UTF-8 without its trailing blanks; "" below the last row.
  std::string row(int r) const;
  int rowCount() const { return static_cast<int>(rows_.size()); }
  // Every row, each ended by "\n", trailing blanks dropped.
  std::string text() const;

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  int bells() const { return bells_; }
  const std::vector<std::string>& unknownSequences() const { return unknown_; }

 private:
  void put(char32_t c);
  void sequence(std::string_view parameters, char finalByte);
  void ensureRow(int r);

  int width_;
  std::vector<std::u32string> rows_;
  int row_ = 0;
  int column_ = 0;
  bool wrapPending_ = false;
  int bells_ = 0;
  std::vector<std::string> unknown_;
  // Decoding state across feed calls.
  std::string partial_;
};

}  // namespace primi::testing
