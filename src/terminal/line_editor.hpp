// The line editor of a terminal reply, in three layers: `LineEditor`, a pure
// state machine that takes the typed bytes one at a time and keeps the line
// and the replies typed before it; `LineView`, which works out the bytes that
// show that line on the terminal behind the prompt; and `TerminalLineInput`,
// which reads the keys in raw mode and joins the two.
#pragma once

#include <time.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/utf8_decoder.hpp"
#include "terminal/terminal_modes.hpp"

namespace primi {

class StandardOutput;

// What a typed byte did, in rising order of weight: a byte that does several
// things (a cut UTF-8 character before Enter) reports the weightiest.
enum class EditEvent {
  kNone,
  kCursorReport,
  kChanged,
  kBell,
  kSuspend,
  kLineDone,
  kEndOfInput,
  kInterrupt
};

// The replies taken at the prompts of one history, for Up and Down: a ring of
// the newest kSize, the oldest dropped first.
class ReplyHistory {
 public:
  static constexpr int kSize = 100;

  struct Line {
    std::array<char, kMaxLineLength> text{};
    int length = 0;

    std::string_view view() const { return {text.data(), static_cast<std::size_t>(length)}; }
  };

  // Keeps `line` unless it is empty or the same as the newest, as shells do
  // with ignoredups.
  void keep(const Line& line);
  int count() const { return count_; }
  // The line `age` back from the newest, 1..count().
  const Line& at(int age) const;

 private:
  std::array<Line, kSize> lines_{};
  int count_ = 0;
  int newest_ = kSize - 1;
};

class LineEditor {
 public:
  // The replies kept for Up and Down in each history, the oldest dropped first.
  static constexpr int kHistorySize = ReplyHistory::kSize;

  // Takes one byte as the terminal sends it. kCursorReport: the terminal
  // told where its cursor is (reportedColumn); kChanged: the line or the cursor
  // moved; kBell: a character was refused, the line being full, the first of
  // a run of refused characters (a paste) only; kSuspend: Ctrl-Z; kLineDone:
  // Enter, the line kept for Up; kEndOfInput: Ctrl-D on an empty line;
  // kInterrupt: Ctrl-C.
  EditEvent feed(unsigned char byte);

  // Whether the bytes so far end in an ESC that may begin a sequence; when no
  // byte follows soon, lonelyEscape() says it was a key of its own.
  bool escapePending() const { return mode_ == Mode::kEscape; }
  // A lone Esc is ignored: the byte after it is read as the start of a key.
  void lonelyEscape();

  // Empties the line for the next reply, which is kept in `history` and
  // recalls from it (0..kHistoryCount-1, or kNoHistory: neither); an escape
  // sequence or a character cut short by the end of the last line is dropped.
  void startLine(int history = kNoHistory);

  // The line in code page 437, text()[0..length-1], and the cursor, 0..length.
  std::string_view text() const { return line_.view(); }
  int cursor() const { return cursor_; }

  // The row and the column of the last cursor report, counted from 0 (the
  // terminal counts from 1).
  int reportedRow() const { return reportedRow_; }
  int reportedColumn() const { return reportedColumn_; }

 private:
  // kString: the body of an OSC, DCS, APC, PM or SOS string, ended by ST
  // (ESC \), an OSC also by BEL; kStringEscape: an ESC inside it.
  enum class Mode { kText, kEscape, kControlSequence, kSingleShift, kString, kStringEscape };
  using Line = ReplyHistory::Line;

  EditEvent textByte(unsigned char byte);
  EditEvent escapeByte(unsigned char byte);
  EditEvent stringByte(unsigned char byte);
  void noteReportByte(unsigned char byte);
  EditEvent controlSequence(unsigned char finalByte);
  EditEvent singleShift(unsigned char finalByte);
  EditEvent insert(const char* characters, int count);
  EditEvent moveCursor(int position);
  EditEvent erase(int from, int to);
  EditEvent eraseWordBefore();
  EditEvent recall(int age);

  Line line_;
  int cursor_ = 0;
  Mode mode_ = Mode::kText;
  // The parameter bytes of a control sequence; the sequences known here have
  // at most one. parameterCount_ counts all of them, kept or not.
  std::array<char, 2> parameters_{};
  int parameterCount_ = 0;
  bool intermediates_ = false;
  // The parameters of a control sequence read as the two numbers of a cursor
  // report, row;column: reportFields_ counts the fields begun, -1 once a byte
  // fits no report.
  std::array<int, 2> reportNumbers_{};
  int reportFields_ = 0;
  int reportedRow_ = 0;
  int reportedColumn_ = 0;
  // The string being read is an OSC's, which BEL may end.
  bool bellEndsString_ = false;
  // A character has been refused, and no key since has changed the line:
  // further refusals ring no bell.
  bool refusing_ = false;
  Utf8Decoder decoder_;

  // The line's history, none when null. age_ is the reply the line shows,
  // counted back from the newest (1); 0 is the line being typed, kept in
  // draft_ while an older one is shown. A recalled line may be edited and
  // taken; moving on drops the edit.
  std::array<ReplyHistory, kHistoryCount> histories_{};
  ReplyHistory* history_ = nullptr;
  int age_ = 0;
  Line draft_;
};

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

// Replies typed at a terminal: raw mode while a line is read, quiet mode from
// the first prompt on, the line editor, the line drawn on `screen`. Only one
// may exist at a time: its TerminalModes own the signal handlers.
class TerminalLineInput : public LineInput {
 public:
  // How a reply reaches the screen and the output.
  enum class Echo {
    // The output is the terminal: the drawing is the reply on the screen.
    kOnScreen,
    // The output is a pipe, whose reader (tee) may show it on the terminal:
    // the drawing is erased at Enter and the console writes the reply into
    // the output, whose copy then stands in its place.
    kThroughPipe,
    // The output is a file or a device: the drawing stays, alone on its rows,
    // and the console writes the reply into the output as well.
    kBeside,
  };

  // keyboardFd is a terminal; its settings now are those it is put back to.
  // `screen` writes on it; `output` is flushed before every reply is read
  // (the same object for kOnScreen).
  TerminalLineInput(int keyboardFd, StandardOutput& screen, StandardOutput& output, Echo echo);

  std::optional<InputLine> readLine(std::string_view row, int history) override;
  void beginList() override { modes_.beginList(); }
  bool stopRequested() const override { return modes_.stopRequested(); }

 private:
  int terminalWidth() const;
  int terminalHeight() const;
  void awaitOutputTaken() const;
  void show(std::string& out);
  int nextByte(unsigned char& byte);
  int readKeyboard(unsigned char& byte);
  void awaitReports(int owed, const timespec& deadline, const TerminalModes::Watch& watch);

  // Where the terminal reported its cursor, counted from 0.
  struct Report {
    int row = 0;
    int column = 0;
    bool operator==(const Report&) const = default;
  };

  // The answers to one kCursorQuestion: the terminal's width, where its
  // cursor stood and the column it stands in after the question.
  struct Answer {
    int width = 0;
    Report place;
    int columnAfter = 0;
    bool operator==(const Answer&) const = default;
  };

  // What the reading of one reply keeps from one wait for keys to the next.
  struct Reply {
    LineView view;
    // The last cursor reports, the newest last: when every answer owed has
    // come, those of the last kCursorQuestion.
    std::array<Report, kCursorQuestionAnswers> reports{};
    // Cursor reports asked for after changes of width and not come yet, and
    // the end of the wait for them.
    int reportsAwaited = 0;
    timespec reportDeadline{};
    // An ESC with nothing after it yet, and the end of the wait for the
    // bytes of a sequence that it may begin.
    bool escapeWaiting = false;
    timespec escapeDeadline{};
    // A change of width has come since the last question was asked.
    bool changed = false;
    // The answers tell no more than a guess (LineView::resize gave false),
    // and a drawing a change of width overtakes can leave a stale copy: the
    // line is not drawn until, no change having come until `settleDeadline`
    // (settling), the question goes again and the terminal gives the same
    // answers (confirming). Some terminals tell of their changes late.
    bool settling = false;
    bool confirming = false;
    timespec settleDeadline{};
    Answer guess;
    // The last wait ended in a hang-up.
    bool hungUp = false;

    int waitMilliseconds() const;
  };

  // What one read of the keys that have come brought: every byte up to one
  // that ends the line or stops the program (the weightiest event then), the
  // rest left in the terminal for later.
  struct Burst {
    EditEvent event = EditEvent::kNone;
    bool refused = false;  // a character was refused: a bell is due
    bool anyByte = false;
    int reports = 0;  // cursor reports among the bytes
  };

  Burst readBurst(Reply& reply);
  void timeEscape(Reply& reply, bool anyByte);
  // Appends to `out` what shows the line after a burst that brought
  // `reports` cursor reports and, `ending`, ends the line or stops the
  // program; `stopped` and `continued` as TerminalModes took them before it.
  void drawLine(Reply& reply, int reports, bool ending, bool stopped, bool continued,
                std::string& out);
  void ask(Reply& reply, std::string& out);
  bool takeAnswers(Reply& reply, int reports);
  void suspend(LineView& view, std::string& out);
  // The line ended by `event` (kLineDone, kEndOfInput, kInterrupt): the
  // drawing finished and the terminal quiet again; the reply, or nothing at
  // the end of input. Ctrl-C ends the program here.
  std::optional<InputLine> endLine(LineView& view, EditEvent event, std::string& out);

  int keyboardFd_;
  StandardOutput& screen_;
  StandardOutput& output_;
  Echo echo_;
  TerminalModes modes_;
  LineEditor editor_;
  // How the terminal has treated its rows at a change of width, as far as
  // the changes so far have shown it.
  LineView::ResizeHistory resizing_;
  // Cursor reports owed to questions given up on (the wait timed out, or the
  // program stopped), skipped as they come.
  int answersGivenUp_ = 0;
  // Keys read while late cursor reports were awaited at the end of a line,
  // pending_[pendingTaken_..pendingCount_-1], for the next reply.
  std::array<unsigned char, 4096> pending_{};
  int pendingCount_ = 0;
  int pendingTaken_ = 0;
};

}  // namespace primi
