// The built program on the slave side of a fresh pseudo-terminal, its screen
// read back through a model terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/terminal_screen.hpp"

namespace primi::testing {

struct PtyOptions {
  // How the program is started. kSessionLeader: it leads the terminal's
  // session itself (its process group is orphaned, so that job control never
  // stops it). kForeground, kBackground: as a job of a stand-in shell that
  // leads the session, in a process group of its own that is given the
  // terminal or not. kNoControllingTerminal: in a session of its own that has
  // no controlling terminal, the terminal its standard descriptors alone (as
  // under setsid).
  enum class Job { kSessionLeader, kForeground, kBackground, kNoControllingTerminal };
  // Where the standard output goes: the terminal; a file (`> log`); a pipe
  // that the test copies onto the terminal as it comes (`| tee log`).
  enum class Output { kTerminal, kFile, kTee };

  // Typed, and its echo come back, before the program starts.
  std::string typedAhead;
  int width = 80;
  // The rows of the screen; 0: a model of unbounded height, on a terminal
  // that says it has 24 rows.
  int height = 0;
  Job job = Job::kSessionLeader;
  Output output = Output::kTerminal;
  bool ignoreHangUp = false;  // SIGHUP ignored, as under nohup
  // A change of width reflows the rows of the model terminal, instead of
  // cutting or padding them, and reaches the program late (resize).
  bool reflow = false;
  // The model's answers to ESC [ 6 n are kept for the test (heldReplies)
  // instead of being typed back at once.
  bool holdReports = false;

  PtyOptions& withTypedAhead(std::string keys) { return typedAhead = std::move(keys), *this; }
  PtyOptions& withWidth(int columns) { return width = columns, *this; }
  PtyOptions& withJob(Job kind) { return job = kind, *this; }
  PtyOptions& withOutput(Output kind) { return output = kind, *this; }
  PtyOptions& withHangUpIgnored() { return ignoreHangUp = true, *this; }
  PtyOptions& withReflow() { return reflow = true, *this; }
  PtyOptions& withHeight(int rows) { return height = rows, *this; }
  PtyOptions& withReportsHeld() { return holdReports = true, *this; }
};

class PtyProgram {
 public:
  // Only reached when something is wrong: every wait ends as soon as what it
  // waits for has happened.
  static constexpr std::chrono::seconds kLimit{30};

  explicit PtyProgram(PtyOptions options = {});
  ~PtyProgram();  // a program still running is killed
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void type(std::string_view keys);

  // Reads the terminal until the screen shows `text`, or until `done`.
  bool waitFor(std::string_view text);
  bool waitUntil(const std::function<bool()>& done);

  // Reads the terminal until the output file (Output::kFile) holds as much
  // as `text`; whether it is `text`.
  bool waitForOutput(std::string_view text);

  // Reads the terminal until the program has ended and everything it wrote
  // is on the screen, and gives its wait status; nothing when it is still
  // running at the limit.
  std::optional<int> waitForEnd();

  // Waits until the program is stopped (job control).
  bool waitUntilStopped();

  // Waits until the terminal holds `count` bytes that the program has not
  // read yet (while it is stopped, say).
  bool waitUntilQueued(int count);

  // The window `width` columns wide: the model's, once it has taken what the
  // program wrote so far, and the terminal's size, which sends the foreground
  // process group SIGWINCH; with PtyOptions::reflow, the size only at the next
  // change or once the program shows nothing more, as tmux tells it late.
  void resize(int width);

  // As a shell's bg and fg do with the job it started (Job::kForeground,
  // kBackground): the terminal to the shell and SIGCONT to the job; the
  // terminal to the job and SIGCONT.
  void backgroundJob();
  void foregroundJob();

  // The answers to ESC [ 6 n kept so far (PtyOptions::holdReports), taken.
  std::string takeHeldReplies();

  // Bytes typed that nobody has read yet.
  int unreadInput() const;

  // `stty -g` on the terminal: its settings as the shell's tools see them.
  std::string sttySettings() const;

  // Closes the terminal's master side: the terminal hangs up.
  void hangUp();

  termios settings() const;
  const termios& initialSettings() const { return initial_; }
  // sttySettings() before the program started.
  const std::string& initialSttySettings() const { return initialStty_; }
  const TerminalScreen& screen() const { return screen_; }
  pid_t pid() const { return pid_; }

  // What the program wrote into its output file (Output::kFile).
  std::string outputFile() const;

 private:
  using Clock = std::chrono::steady_clock;

  void start(const PtyOptions& options);
  // One read of the terminal, the pipe's copy passed on first; false when
  // nothing came within `timeout`.
  bool readSome(std::chrono::milliseconds timeout);
  bool ended();
  // Once the program has ended: reads the terminal until a mark written on
  // it now comes back, behind all that the program wrote, and puts what came
  // before the mark on the screen.
  bool readToMark(Clock::time_point deadline);

  void tellShell(char command);
  // The window size the model terminal has taken, for the program (TIOCSWINSZ,
  // SIGWINCH), when it has not been told yet.
  void tellWidth();

  PtyOptions::Job job_;
  bool reflow_ = false;
  bool holdReports_ = false;
  int height_ = 0;
  int untoldWidth_ = 0;
  std::string heldReplies_;
  int commands_ = -1;  // to the stand-in shell: 'b' bg, 'f' fg
  int master_ = -1;
  int slave_ = -1;  // kept, for the copy of the tee and to see the input queue
  int teeFrom_ = -1;
  int outputFile_ = -1;
  int report_ = -1;  // the stand-in shell's report: the job's pid, then its status
  pid_t pid_ = -1;
  pid_t shell_ = -1;
  termios initial_{};
  std::string initialStty_;
  TerminalScreen screen_;
  std::optional<int> status_;
};

}  // namespace primi::testing
