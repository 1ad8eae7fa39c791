// The console: an 80-column screen on which items are printed one after
// another, a reader for the replies, the number texts, and the time of day.
//
// Texts are code page 437 byte strings; their length counts bytes and the only
// byte outside ASCII in the program's own texts is 0x8A ("è"). The console
// keeps the cursor column itself and reaches the world only through the three
// interfaces below, so a test can drive it with a script and a fixed clock.
#pragma once

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace primi {

inline constexpr int kScreenWidth = 80;
inline constexpr int kMaxLineLength = 255;
inline constexpr int kPrintDigits = 16;

// The histories that a line editor keeps the replies in for Up and Down,
// numbered 0..kHistoryCount-1: a prompt recalls only the replies taken at the
// prompts of its own history. kNoHistory keeps nothing and recalls nothing.
inline constexpr int kHistoryCount = 2;
inline constexpr int kNoHistory = -1;

enum class ItemEnd { kStay, kEndLine };

// The screen is gone for good: a write to it failed (no space left, a hung-up
// terminal, a pipe without a reader, a closed descriptor), `error` telling how
// (an errno value). A lost screen ends the program from wherever it is noticed,
// so it is thrown rather than returned: it can strike any item a search prints,
// deep inside its loop, and the only sound answer, to stop computing for a
// screen nobody sees, is the same from everywhere; a result would have to be
// passed up through every search and the dialogue. The program's entry catches
// it once the terminal is put back.
class ScreenLost : public std::exception {
 public:
  explicit ScreenLost(int error) : error_(error) {}
  int error() const { return error_; }
  const char* what() const noexcept override { return "the screen is lost"; }

 private:
  int error_;
};

// Where the screen's characters go: code page 437 bytes, with "\n" ending a row.
// write may throw ScreenLost.
class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;
  virtual void write(std::string_view text) = 0;
  // Whole rows as the terminal shows them: UTF-8, every row ended by "\n",
  // many rows in one call. This form writes them in code page 437; a screen
  // that takes UTF-8 as it is takes them as they are.
  virtual void writeRows(std::string_view utf8Rows);
  virtual void clearScreen() = 0;
  // Throws ScreenLost when the screen is known to be gone though nothing is
  // being written (a hung-up terminal, a pipe whose reader has gone). Costs
  // about a system call: a search calls it every few passes between its rows.
  virtual void probe() {}
};

// One typed reply, in code page 437. `echoed` tells whether the reply is on the
// screen already (a terminal's line editor shows what is typed); otherwise the
// console writes it behind the prompt itself.
struct InputLine {
  std::string text;
  bool echoed = false;
};

// Where the replies come from.
class LineInput {
 public:
  virtual ~LineInput() = default;
  // Reads one reply of at most kMaxLineLength characters. `row` is the row the
  // reply is typed on as printed so far (the prompt, and what stood before it
  // on its row), row[0..column-1] with the cursor at column = row.size(), at
  // most kScreenWidth. `history` (0..kHistoryCount-1, or kNoHistory) is where
  // an editor keeps the reply and what it recalls. Gives nothing at the end of
  // input.
  virtual std::optional<InputLine> readLine(std::string_view row, int history) = 0;

  // A list begins. Until the next reply is read, an interrupt from the
  // keyboard (Ctrl-C) asks the list to stop instead of ending the program,
  // where the keyboard is a terminal; elsewhere nothing changes.
  virtual void beginList() {}

  // Whether the keyboard has asked the list begun last to stop. A read of a
  // flag, no system call: a search asks before every row and every batch.
  virtual bool stopRequested() const { return false; }
};

// The time of day: hours * 3600 + minutes * 60 + seconds + hundredths / 100.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double timeOfDay() = 0;
};

// The sign position and the digits of a value, without a trailing blank.
std::string numberText(double value);

// The value of the number at the start of a text; 0 when there is none.
double textValue(std::string_view text);

class Console {
 public:
  Console(ScreenOutput& output, LineInput& input, Clock& clock);

  void clearScreen();
  void printText(std::string_view text, ItemEnd end);
  void printNumber(double value, ItemEnd end);
  // Whole rows printed from column 0, rows[0..size-1] in UTF-8 with every row
  // ended by "\n", each as its items would print it: for rows that fit the
  // screen's width, built by the caller at memory speed. column() == 0, and
  // stays so.
  void printRows(std::string_view utf8Rows);

  // Shows the prompt and reads a reply, repeating the prompt after
  // "Redo from start" until the reply can be read as asked. Gives nothing at
  // the end of input, with the current line ended.
  // The reply is kept in `history` for Up and Down (kNoHistory: nowhere).
  std::optional<std::string> inputText(std::string_view prompt, bool askMark,
                                       int history = kNoHistory);
  std::optional<double> inputNumber(std::string_view prompt, bool askMark,
                                    int history = kNoHistory);

  // Seconds since midnight, to hundredths, rounded to single precision.
  // Inline: the large search reads it once per candidate.
  double clockSeconds() { return static_cast<double>(static_cast<float>(clock_.timeOfDay())); }

  // Throws ScreenLost when the screen is known to be gone; for a search that
  // may run long between its rows.
  void checkScreen() { output_.probe(); }

  // A list begins: from now until the next reply, the keyboard may ask it to
  // stop (LineInput::beginList).
  void beginList() { input_.beginList(); }

  // Whether the list in progress is to stop before its next row; a flag's read.
  bool stopRequested() const { return input_.stopRequested(); }

  int column() const { return row_.column; }

  // The row the cursor is on: row[0..column-1] as printed.
  struct CursorRow {
    std::array<char, kScreenWidth> text{};
    int column = 0;
  };

 private:
  ScreenOutput& output_;
  LineInput& input_;
  Clock& clock_;
  CursorRow row_;
};

}  // namespace primi
