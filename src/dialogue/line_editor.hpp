// The line editor of a terminal reply, in two layers: `LineEditor`, a pure
// state machine that takes the typed bytes one at a time and keeps the line
// and the replies typed before it;
// `LineView`, which works out the bytes that show that line on the terminal
// behind the prompt; and `TerminalLineInput`, which puts the terminal in raw
// mode while a line is read and joins the two.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "dialogue/console.hpp"
#include "dialogue/utf8_decoder.hpp"

namespace primi {

class StandardOutput;

// What a typed byte did, in rising order of weight: a byte that does several
// things (a cut UTF-8 character before Enter) reports the weightiest.
enum class EditEvent { kNone, kChanged, kBell, kLineDone, kEndOfInput, kInterrupt };

class LineEditor {
 public:
  // The replies kept for Up and Down, the oldest dropped first.
  static constexpr int kHistorySize = 100;

  // Takes one byte as the terminal sends it. kChanged: the line or the cursor
  // moved; kBell: a character was refused, the line being full; kLineDone:
  // Enter, the line kept for Up; kEndOfInput: Ctrl-D on an empty line;
  // kInterrupt: Ctrl-C.
  EditEvent feed(unsigned char byte);

  // Empties the line for the next reply; an escape sequence or a character
  // cut short by the end of the last line is dropped.
  void startLine();

  // The line in code page 437, text()[0..length-1], and the cursor, 0..length.
  std::string_view text() const {
    return {line_.text.data(), static_cast<std::size_t>(line_.length)};
  }
  int cursor() const { return cursor_; }

 private:
  enum class Mode { kText, kEscape, kEscapeIntermediate, kControlSequence, kSingleShift };

  struct Line {
    std::array<char, kMaxLineLength> text{};
    int length = 0;
  };

  EditEvent textByte(unsigned char byte);
  EditEvent controlSequence(unsigned char finalByte);
  EditEvent singleShift(unsigned char finalByte);
  EditEvent insert(const char* characters, int count);
  EditEvent moveCursor(int position);
  EditEvent erase(int from, int to);
  EditEvent eraseWordBefore();
  EditEvent recall(int age);
  void keep();

  Line line_;
  int cursor_ = 0;
  Mode mode_ = Mode::kText;
  // The parameter bytes of a control sequence; the sequences known here have
  // at most one. parameterCount_ counts all of them, kept or not.
  std::array<char, 2> parameters_{};
  int parameterCount_ = 0;
  bool intermediates_ = false;
  Utf8Decoder decoder_;

  // The replies taken, a ring: the newest at newest_, historyCount_ of them.
  // age_ is the one the line shows, counted back from the newest (1); 0 is
  // the line being typed, kept in draft_ while an older one is shown. A
  // recalled line may be edited and taken; moving on drops the edit.
  std::array<Line, kHistorySize> history_{};
  int historyCount_ = 0;
  int newest_ = kHistorySize - 1;
  int age_ = 0;
  Line draft_;
};

// The rendering of a line on a terminal `width` columns wide that wraps at its
// right edge the way VT100-style terminals do (a character written in the last
// column leaves the cursor there until the next character moves it on). The
// view keeps the line it has shown and the true cursor position, in rows below
// the prompt's row and columns, and writes only the change.
class LineView {
 public:
  // Starts a line behind a prompt that left the cursor at `column` of its text
  // (which the terminal wraps every `width` columns); appends to `out` what
  // puts the cursor in a known place.
  void begin(int column, int width, std::string& out);

  // Appends to `out` what shows text[0..] with the cursor before text[cursor].
  void draw(std::string_view text, int cursor, std::string& out);

  // Appends to `out` the move to the end of the line, so that the "\n" that
  // ends it starts the row below it; after a line that ends in the last column
  // of a row, the row right below.
  void finish(std::string& out);

 private:
  void moveTo(int row, int column, std::string& out);
  void moveToOffset(int offset, std::string& out) { moveTo(offset / width_, offset % width_, out); }

  int width_ = kScreenWidth;
  int start_ = 0;  // the offset of the line's first character from the prompt's row start
  std::string shown_;
  int row_ = 0;     // the cursor's row, counted from the prompt's row
  int column_ = 0;  // the cursor's column, 0..width_-1
};

// Replies typed at a terminal: raw mode while a line is read, the line editor,
// the line drawn through `output`. Only one may exist at a time: it installs
// the signal handlers that put the terminal back.
class TerminalLineInput : public LineInput {
 public:
  // inputFd is a terminal; its settings now are those it is put back to.
  TerminalLineInput(int inputFd, StandardOutput& output);
  ~TerminalLineInput() override;
  TerminalLineInput(const TerminalLineInput&) = delete;
  TerminalLineInput& operator=(const TerminalLineInput&) = delete;

  std::optional<InputLine> readLine(int column) override;

 private:
  static constexpr int kHandledSignals = 4;

  void enterRawMode();
  void leaveRawMode();
  int terminalWidth() const;
  [[noreturn]] void interrupt();

  int inputFd_;
  StandardOutput& output_;
  termios saved_{};
  termios raw_{};
  LineEditor editor_;
  std::array<struct sigaction, kHandledSignals> previousActions_{};
};

}  // namespace primi
