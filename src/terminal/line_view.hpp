// How a terminal reply shows: `LineView` works out the bytes that show the
// line on the terminal behind the prompt, and what the terminal is asked
// after a change of width.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace primi {

// What the terminal is asked after a change of width, in one write: where
// the cursor is (ESC [ 6 n); then, the cursor put on a cell (ESC [ D ESC [ C:
// one waiting to wrap goes onto its cell, one in the first column one cell
// on, any other stays) and saved (ESC 7), moved to the last column, where it
// is, which tells the width the terminal has as it answers (one that reflows
// may answer at a width it has not told the program yet), and put back
// (ESC 8); and where it is now. The cursor stays on its row, and never
// ends at the start of a row (some terminals that reflow lose its place
// there).
inline constexpr std::string_view kCursorQuestion =
    "\x1b[6n\x1b[D\x1b[C\x1b"
    "7\x1b[999C\x1b[6n\x1b"
    "8\x1b[6n";
inline constexpr int kCursorQuestionAnswers = 3;

// The rendering of a line on a terminal `width` columns wide that wraps at its
// right edge the way VT100-style terminals do: a character written in the
// last column leaves the cursor there, waiting to wrap, until the next
// character moves it on. The line stands behind a prefix, the console's row
// before the reply (the prompt), which begins a row of the terminal: the
// origin, from which the view counts the rows and the offsets of the cells.
// The view keeps the line it has shown and the true cursor position, and
// writes only the change.
//
// Prefix and line are one run of rows joined by the terminal's own wraps,
// with nothing of the view's below them: every row boundary inside them is
// one the terminal wrapped at by itself, never a line feed of the view's, and
// no erase starts at the first column of a row inside them (which parts it
// from the row above on some terminals). A terminal that reflows its wrapped
// rows when its width changes so keeps prefix and line as one line, with the
// cursor in its place in it. The view moves the cursor to the right by
// writing again the characters it passes, which puts it in the same place of
// the line at any width; typing at the end of the line writes the new
// characters alone.
//
// The screen has `height` rows (setHeight; unbounded until told). Writing on
// its last row scrolls it, and the rows scrolled off are out of reach: the
// view never moves above the first row it knows to be on the screen, and
// draws a line taller than the screen from there down, so that the screen
// shows the rows of the line that fit it, as the terminal's scrolling left
// them; the rows above keep what they showed when they scrolled off.
class LineView {
 public:
  // The screen's rows; 0: not known, taken as unbounded.
  void setHeight(int height);

  // Starts a line behind `prefix`, on the terminal `width` columns wide as
  // the prefix left it.
  void begin(std::string_view prefix, int width);

  // Appends to `out` what shows text[0..] with the cursor before text[cursor].
  void draw(std::string_view text, int cursor, std::string& out);

  // How a terminal treats its rows when its width changes: it cuts or pads
  // them, or it reflows the runs of rows it wrapped; not known yet.
  enum class Resizing { kUnknown, kCut, kReflow };

  // What the changes of width so far showed of it. A drawing the terminal
  // took at a width that had changed again can make one change look the
  // other way: the way most changes showed holds; where as many showed
  // each, the latest one's.
  class ResizeHistory {
   public:
    ResizeHistory() = default;
    explicit ResizeHistory(Resizing way) { saw(way); }
    Resizing way() const;
    void saw(Resizing way);

   private:
    int cut_ = 0;
    int reflowed_ = 0;
    Resizing latest_ = Resizing::kUnknown;
  };

  // The terminal is now `width` columns wide and showed the cursor on the
  // screen's row `screenRow` in `column` (counted from 0, as it reports them;
  // width or more: waiting to wrap in the last column), then, asked on
  // (kCursorQuestion), in `columnAfter` of that row. Appends to `out` what
  // shows text[0..] with the cursor before text[cursor]. A terminal that cut
  // or padded its rows leaves the cursor on its row, in the last column at
  // most: prefix and line are drawn afresh from the origin. One that reflowed
  // them leaves the cursor in its place in the line, or next to it (a cursor
  // waiting to wrap goes past the last character on some terminals and stays
  // on it on others, and a drawing the terminal took at a width that had
  // already changed again leaves it one off): prefix and line stand as they
  // should, and only the edits since are drawn. Which of the two agrees with
  // `column` decides, and `seen` records it; when both or neither do, the
  // way `seen` names, as earlier changes showed it (when neither does, with
  // the line drawn afresh). When nothing has, reflowing is taken (cutting
  // shows the same where the line lies on the cursor's row at either width),
  // but only as a guess: the view counts the rows so and draws nothing,
  // giving false, and redraw(width, cursorRow(), ..) draws the line afresh
  // once the guess is to hold.
  bool resize(int width, int screenRow, int column, int columnAfter, ResizeHistory& seen,
              std::string_view text, int cursor, std::string& out);

  // The same for a terminal that has not told where its cursor is: it
  // treated its rows the way `seen` names, cutting when not known, and took
  // kCursorQuestion.
  void resize(int width, Resizing seen, std::string_view text, int cursor, std::string& out);

  // The rows from the origin down to the cursor that resize(width, 0,
  // column, .., seen, ..) takes the terminal to show, `seen` set as it would
  // be.
  int rowsAfterResize(int width, int column, ResizeHistory& seen) const;

  // The cursor's row, counted from the origin, before any change of width.
  int cursorRow() const { return row_; }

  // Draws prefix and line afresh at `width`, from the row `rowsUp` rows above
  // the cursor's: the origin after a stop of which the screen shows nothing
  // (cursorRow); 0 at the start of a fresh row (after Ctrl-Z, once the
  // program is continued).
  void redraw(int width, int rowsUp, std::string_view text, int cursor, std::string& out);

  // Appends to `out` the move to the end of the line, so that the "\n" that
  // ends it starts the row below it; after a line that ends in the last column
  // of a row, the row right below.
  void finish(std::string& out);

  // Appends to `out` what erases the line and leaves the cursor as the prefix
  // left it, in the last column waiting to wrap included, so that the same
  // line written there afresh continues the prefix.
  void erase(std::string& out);

 private:
  // How the terminal took a change of width: `reflowed`, the cursor at
  // offset `place` from the origin, waiting to wrap after the cell before it
  // when `waits`; or not, prefix and line to be drawn afresh from `rowsUp`
  // rows above the cursor.
  struct Reading {
    bool reflowed;
    int place;
    bool waits;
    int rowsUp;
    bool guess = false;
  };
  Reading read(int width, int column, ResizeHistory& seen) const;
  void recount(int width, int place, bool waits, int screenRow);

  // The cells [from..to-1] of prefix and line, prefix_ + shown_ as one run,
  // in UTF-8.
  void writeCells(int from, int to, std::string& out) const;
  int end() const { return start_ + static_cast<int>(shown_.size()); }

  // Where the next character written goes, counted from the origin.
  int position() const { return row_ * width_ + column_ + (waiting_ ? 1 : 0); }
  void settle(int end);
  void writeFrom(int offset, std::string_view text, std::size_t same, std::string& out);
  void eraseFrom(int offset, std::string& out);
  void moveTo(int row, int column, std::string& out);
  void placeForWriting(int offset, std::string& out);
  void moveToOffset(int offset, std::string& out);
  void stepOntoCell(std::string& out);
  bool waitsAt(int offset, int width) const;
  // Prefix and line drawn afresh from `rowsUp` rows above the cursor's, on
  // the screen.
  void drawFrom(int width, int rowsUp, std::string_view text, int cursor, std::string& out);

  int width_ = kScreenWidth;
  std::string prefix_;
  int start_ = 0;  // the line's first character's offset from the origin: the prefix's length
  std::string shown_;
  // The first row surely on the screen: the one the terminal last put the
  // cursor's screen row below, or, further down, the lowest row reached less
  // the rows above it on a screen of height_ rows.
  int top() const { return std::max({0, firstOnScreen_, lowestRow_ - (height_ - 1)}); }
  void reached() { lowestRow_ = std::max(lowestRow_, row_); }

  int height_ = 1 << 20;
  int firstOnScreen_ = 0;
  int lowestRow_ = 0;
  int row_ = 0;     // the cursor's row, counted from the origin
  int column_ = 0;  // the cursor's column, 0..width_-1
  // The cursor waits to wrap in the last column, after a character written
  // there: the next character goes to the start of the row below.
  bool waiting_ = false;
};

}  // namespace primi
