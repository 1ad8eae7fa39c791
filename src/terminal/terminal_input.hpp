// Replies typed at a terminal: `TerminalLineInput` reads the keys in raw
// mode, hands them to the line editor and draws the line through its view.
#pragma once

#include <time.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "terminal/line_editor.hpp"
#include "terminal/line_view.hpp"
#include "terminal/terminal_modes.hpp"

namespace primi {

class StandardOutput;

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

  // The reading of one reply: begin (raw mode, the view and the editor set
  // up for it), then, key burst by key burst, feed (the keys that have come,
  // through the editor) and redraw (the line shown as they left it), to the
  // end (the drawing finished, the terminal quiet again).
  void begin(Reply& reply, std::string_view row, int history);
  Burst feed(Reply& reply);
  void redraw(Reply& reply, const Burst& burst, bool stopped, bool continued,
              const TerminalModes::Watch& watch, std::string& out);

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
  std::optional<InputLine> end(LineView& view, EditEvent event, std::string& out);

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
