// The keyboard's terminal while the program runs: the modes it is put in and
// the signal handlers that put it back, stop the program and tell the line
// reader of a new window size or of a return from a stop.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>

namespace primi {

// kSaved: as the program found it. kQuiet, from the first prompt on while no
// reply is read: the terminal neither echoes nor gathers lines, so keys typed
// during a list wait unshown for the next prompt, while the keys that make
// signals (Ctrl-C, Ctrl-Z, Ctrl-\) and flow control keep working. kRaw, while
// a reply is read: keys as typed, none of them a signal, and a read gives what
// has come without waiting for more.
enum class TerminalMode { kSaved, kQuiet, kRaw };

// Only one may exist at a time: it owns the process-wide state the handlers
// reach. The terminal is touched on the way back to kSaved, and by the
// handlers, only while the program is in the terminal's foreground process
// group (with SIGTTOU held off meanwhile): from the background it belongs to
// another job, and trying would stop the program.
class TerminalModes {
 public:
  // fd is a terminal; its settings now are those it is put back to. Installs
  // the handlers of SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGPIPE (the terminal
  // put back, then the signal's default action; SIGINT while a list runs only
  // asks the list to stop), SIGTSTP (put back, stopped, on SIGCONT the mode
  // taken again), SIGCONT and SIGWINCH. A signal ignored from the start
  // (nohup, a shell without job control) stays ignored.
  explicit TerminalModes(int fd);
  ~TerminalModes();  // kSaved, the handlers that were there before
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // Entering kQuiet or kRaw from the background stops the program (SIGTTOU)
  // until it is brought to the foreground, as job control expects.
  void set(TerminalMode mode);

  // Whether Ctrl-Z can stop the program: SIGTSTP was not ignored from the
  // start.
  bool canSuspend() const { return stopHandled_; }

  // Ctrl-Z: the terminal put back and the program stopped as SIGTSTP stops
  // it; returns once it is continued, in the mode it was in. Only when
  // canSuspend().
  void suspend();

  // Ctrl-C at a prompt: the terminal put back, then the end SIGINT gives.
  [[noreturn]] void interrupt();

  // A list begins: from now until a reply is read (kRaw) or the terminal is
  // put back, SIGINT (Ctrl-C in kQuiet) asks the list to stop, once however
  // often it comes, instead of ending the program. stopRequested reads that.
  void beginList();
  bool stopRequested() const;

  // Whether, since the last call, the window's size changed (a SIGWINCH
  // held off by a Watch taken as well); the program was continued (SIGCONT,
  // after any stop); the program came back from a stop by SIGTSTP (Ctrl-Z),
  // for which the terminal was put back, so that the shell may have written
  // on it meanwhile. Each call clears its flag.
  bool takeResized();
  // Whether a change of the window's size has come that takeResized has not
  // taken yet, SIGWINCH held off by a Watch included.
  bool resizePending() const;
  bool takeContinued();
  bool takeStopped();

  // Held by a reader from its start to its end: SIGWINCH, SIGCONT and SIGTSTP
  // are blocked except while it waits, so that a flag is never set between
  // the reader's look at it and its wait, and the program never stops between
  // the reader's return to raw mode after a stop and its next read.
  class Watch {
   public:
    explicit Watch(const TerminalModes& modes);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Waits until the terminal has input or a hang-up, or a signal comes, or
    // `milliseconds` have passed (none: no limit); gives poll's events for
    // the terminal, 0 after a signal or at the limit.
    short waitForInput(int milliseconds = -1) const;

   private:
    int fd_;
    sigset_t previous_{};
    sigset_t waiting_{};
  };

 private:
  static constexpr int kEndingSignalCount = 5;
  static constexpr int kHandledSignalCount = kEndingSignalCount + 3;

  int fd_;
  bool stopHandled_ = false;
  std::array<struct sigaction, kHandledSignalCount> previousActions_{};
};

}  // namespace primi
