#include "terminal/terminal_modes.hpp"

#include <poll.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>

namespace primi {
namespace {

// What the signal handlers reach: the one piece of process-wide state of the
// program. `settings` is written before the handlers are installed and only
// read after; `mode` says which of them the terminal is in.
struct RestoreState {
  int fd = -1;
  std::array<termios, 3> settings{};  // by TerminalMode
  volatile sig_atomic_t mode = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t stopped = 0;
  // From the start of a list to the next reply (kRaw), SIGINT asks the list
  // to stop (stopAsked) rather than ending the program.
  volatile sig_atomic_t listRunning = 0;
  volatile sig_atomic_t stopAsked = 0;
};
RestoreState restoreState;

constexpr std::array<int, 5> kEndingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

sig_atomic_t modeIndex(TerminalMode mode) {
  return static_cast<sig_atomic_t>(mode);
}

const termios& settingsOf(sig_atomic_t mode) {
  return restoreState.settings[static_cast<std::size_t>(mode)];
}

// Async-signal-safe, errno kept. Applies `settings` when the program is in
// the terminal's foreground process group, or when the terminal is not its
// controlling terminal. SIGTTOU is blocked meanwhile: were
// the program put in the background between the test and the change, the
// change would then go through instead of stopping the program for good.
void applyInForeground(const termios& settings) {
  const int savedErrno = errno;
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  // A terminal that is not the program's controlling one (under setsid, say)
  // has no foreground to wait for.
  const pid_t foreground = tcgetpgrp(restoreState.fd);
  if (foreground == getpgrp() || (foreground < 0 && errno == ENOTTY)) {
    tcsetattr(restoreState.fd, TCSANOW, &settings);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = savedErrno;
}

void putBack() {
  if (restoreState.mode != modeIndex(TerminalMode::kSaved)) {
    applyInForeground(settingsOf(modeIndex(TerminalMode::kSaved)));
  }
}

void takeModeAgain() {
  if (restoreState.mode != modeIndex(TerminalMode::kSaved)) {
    applyInForeground(settingsOf(restoreState.mode));
  }
}

void setAction(int signalNumber, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, previous);
}

void unblock(int signalNumber) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, signalNumber);
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

// The terminal put back, then the signal ends the program as it would have:
// raised again with its default action, it is delivered as the handler
// returns.
void endBySignal(int signalNumber) {
  putBack();
  setAction(signalNumber, SIG_DFL, nullptr);
  raise(signalNumber);
}

// SIGINT: while a list runs, the list is asked to stop, and a second one
// before it has stopped asks the same again; otherwise the program ends.
void interruptBySignal(int signalNumber) {
  if (restoreState.listRunning != 0) {
    restoreState.stopAsked = 1;
    return;
  }
  endBySignal(signalNumber);
}

void stopBySignal(int) {
  const int savedErrno = errno;
  putBack();
  setAction(SIGTSTP, SIG_DFL, nullptr);
  raise(SIGTSTP);
  unblock(SIGTSTP);  // the program stops here, and goes on after SIGCONT
  setAction(SIGTSTP, stopBySignal, nullptr);
  takeModeAgain();
  restoreState.stopped = 1;
  errno = savedErrno;
}

// Also after a stop by SIGSTOP, SIGTTIN or SIGTTOU, which cannot be caught, and
// in the background, where the mode is taken again by the next change.
void continueBySignal(int) {
  takeModeAgain();
  restoreState.continued = 1;
}

void noteResize(int) {
  restoreState.resized = 1;
}

bool ignoredFromStart(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

TerminalModes::TerminalModes(int fd) : fd_(fd) {
  assert(restoreState.fd < 0);
  termios saved{};
  [[maybe_unused]] const int got = tcgetattr(fd, &saved);
  assert(got == 0);
  // Quiet: no echo, no lines gathered; the keys that make signals (Ctrl-C,
  // Ctrl-Z) leave what was typed ahead in the input and the rows written in
  // the output (NOFLSH): a list stopped by Ctrl-C shows every row it printed.
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  quiet.c_lflag |= NOFLSH;
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  // Raw: bytes as typed, no echo, no signals from keys, no flow control; the
  // output side is left alone.
  termios raw = quiet;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  raw.c_cc[VMIN] = 0;

  restoreState.fd = fd;
  restoreState.settings = {saved, quiet, raw};
  restoreState.mode = modeIndex(TerminalMode::kSaved);
  restoreState.resized = 0;
  restoreState.continued = 0;
  restoreState.stopped = 0;
  restoreState.listRunning = 0;
  restoreState.stopAsked = 0;

  std::size_t slot = 0;
  for (const int signalNumber : kEndingSignals) {
    struct sigaction& previous = previousActions_[slot++];
    sigaction(signalNumber, nullptr, &previous);
    if (ignoredFromStart(previous)) continue;
    setAction(signalNumber, signalNumber == SIGINT ? interruptBySignal : endBySignal, nullptr);
  }
  struct sigaction& previousStop = previousActions_[slot++];
  sigaction(SIGTSTP, nullptr, &previousStop);
  stopHandled_ = !ignoredFromStart(previousStop);
  if (stopHandled_) setAction(SIGTSTP, stopBySignal, nullptr);
  setAction(SIGCONT, continueBySignal, &previousActions_[slot++]);
  setAction(SIGWINCH, noteResize, &previousActions_[slot++]);
  assert(slot == previousActions_.size());
}

TerminalModes::~TerminalModes() {
  set(TerminalMode::kSaved);
  std::size_t slot = 0;
  for (const int signalNumber : kEndingSignals) {
    sigaction(signalNumber, &previousActions_[slot++], nullptr);
  }
  for (const int signalNumber : {SIGTSTP, SIGCONT, SIGWINCH}) {
    sigaction(signalNumber, &previousActions_[slot++], nullptr);
  }
  restoreState.fd = -1;
}

// Modes change at once (TCSANOW), never flushing, so that what was typed
// ahead or pasted stays there for the replies to come. The state names the
// new mode before the terminal takes it, and the old one until the terminal
// is back: a signal in between puts back what needs it.
void TerminalModes::set(TerminalMode mode) {
  if (mode != TerminalMode::kQuiet) restoreState.listRunning = 0;
  if (mode == TerminalMode::kSaved) {
    putBack();
    restoreState.mode = modeIndex(mode);
    return;
  }
  restoreState.mode = modeIndex(mode);
  tcsetattr(fd_, TCSANOW, &settingsOf(modeIndex(mode)));
}

void TerminalModes::beginList() {
  restoreState.stopAsked = 0;
  restoreState.listRunning = 1;
}

bool TerminalModes::stopRequested() const {
  return restoreState.stopAsked != 0;
}

void TerminalModes::suspend() {
  assert(stopHandled_);
  // A Watch holds SIGTSTP off: let it through for the stop itself.
  sigset_t stop;
  sigset_t previous;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, &previous);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalModes::interrupt() {
  set(TerminalMode::kSaved);
  setAction(SIGINT, SIG_DFL, nullptr);
  unblock(SIGINT);
  raise(SIGINT);
  std::_Exit(128 + SIGINT);  // not reached: SIGINT's default action ends the process
}

bool TerminalModes::takeResized() {
  // A SIGWINCH held off by a Watch is taken here as well: no drawing goes
  // out for a width the terminal has left.
  sigset_t resize;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  const timespec none{0, 0};
  bool held = false;
  while (sigtimedwait(&resize, nullptr, &none) == SIGWINCH) held = true;
  const bool resized = held || restoreState.resized != 0;
  restoreState.resized = 0;
  return resized;
}

bool TerminalModes::resizePending() const {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return restoreState.resized != 0 || sigismember(&pending, SIGWINCH) == 1;
}

bool TerminalModes::takeContinued() {
  const bool continued = restoreState.continued != 0;
  restoreState.continued = 0;
  return continued;
}

bool TerminalModes::takeStopped() {
  const bool stopped = restoreState.stopped != 0;
  restoreState.stopped = 0;
  return stopped;
}

TerminalModes::Watch::Watch(const TerminalModes& modes) : fd_(modes.fd_) {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGWINCH);
  sigaddset(&held, SIGCONT);
  sigaddset(&held, SIGTSTP);
  sigprocmask(SIG_BLOCK, &held, &previous_);
  waiting_ = previous_;
  sigdelset(&waiting_, SIGWINCH);
  sigdelset(&waiting_, SIGCONT);
  sigdelset(&waiting_, SIGTSTP);
}

TerminalModes::Watch::~Watch() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

short TerminalModes::Watch::waitForInput(int milliseconds) const {
  pollfd ready{fd_, POLLIN, 0};
  const timespec limit{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
  return ppoll(&ready, 1, milliseconds < 0 ? nullptr : &limit, &waiting_) == 1 ? ready.revents : 0;
}

}  // namespace primi
