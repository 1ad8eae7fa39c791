#include "support/pty_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace primi::testing {
namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n, size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool readAll(int fd, void* data, std::size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n, size -= static_cast<std::size_t>(n);
  }
  return true;
}

// In the child: the signals as an interactive shell hands them to a job,
// whatever the test runner ignores or blocks.
void defaultSignals(bool ignoreHangUp) {
  for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
    signal(signalNumber, SIG_DFL);
  }
  if (ignoreHangUp) signal(SIGHUP, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void execProgram() {
  execl(PRIMI_BINARY, PRIMI_BINARY, static_cast<char*>(nullptr));
  _exit(127);
}

// In the child that leads the session: starts the program in a process group
// of its own, gives it the terminal or not, reports its pid and, once it has
// ended, its wait status. Meanwhile it takes commands: 'b' takes the terminal
// back and continues the job in the background, 'f' gives the job the
// terminal and continues it.
[[noreturn]] void runAsShell(bool foreground, int report, int commands) {
  const pid_t job = fork();
  if (job == 0) {
    close(report);
    close(commands);
    setpgid(0, 0);
    if (foreground) {
      // From the background, as the job is until it has the terminal.
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
    }
    execProgram();
  }
  setpgid(job, job);
  if (job < 0 || !writeAll(report, reinterpret_cast<const char*>(&job), sizeof job)) _exit(126);
  // The terminal is taken back and given from the background.
  signal(SIGTTOU, SIG_IGN);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(job, &status, WNOHANG);
    if (done == job) break;
    if (done < 0 && errno != EINTR) _exit(125);
    pollfd command{commands, POLLIN, 0};
    char c = 0;
    if (poll(&command, 1, static_cast<int>(kPollStep.count())) == 1 && read(commands, &c, 1) == 1) {
      tcsetpgrp(STDIN_FILENO, c == 'f' ? job : getpgrp());
      kill(-job, SIGCONT);
      writeAll(report, &c, 1);
    }
  }
  writeAll(report, reinterpret_cast<const char*>(&status), sizeof status);
  _exit(0);
}

}  // namespace

PtyProgram::PtyProgram(PtyOptions options)
    : job_(options.job),
      reflow_(options.reflow),
      holdReports_(options.holdReports),
      height_(options.height),
      screen_(options.width, options.height) {
  start(options);
}

void PtyProgram::start(const PtyOptions& options) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.width);
  size.ws_row = static_cast<unsigned short>(options.height > 0 ? options.height : 24);
  ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0) << std::strerror(errno);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  tcgetattr(master_, &initial_);
  initialStty_ = sttySettings();
  if (!options.typedAhead.empty()) {
    type(options.typedAhead);
    std::string echo(options.typedAhead);
    for (char& c : echo) c = c == '\r' ? '\n' : c;
    ASSERT_TRUE(waitFor(echo)) << "no echo";
  }
  int output = -1;
  if (options.output == PtyOptions::Output::kFile) {
    char name[] = "/tmp/primi-output-XXXXXX";
    outputFile_ = mkstemp(name);
    ASSERT_GE(outputFile_, 0) << std::strerror(errno);
    unlink(name);
    output = outputFile_;
  } else if (options.output == PtyOptions::Output::kTee) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    teeFrom_ = fds[0];
    output = fds[1];
  }
  const bool alone =
      job_ == PtyOptions::Job::kSessionLeader || job_ == PtyOptions::Job::kNoControllingTerminal;
  int report[2] = {-1, -1};
  int commands[2] = {-1, -1};
  if (!alone) {
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(commands, O_CLOEXEC), 0);
  }

  const pid_t child = fork();
  if (child == 0) {
    if (job_ == PtyOptions::Job::kNoControllingTerminal) {
      setsid();
      for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave_, fd);
    } else if (login_tty(dup(slave_)) != 0) {
      _exit(126);
    }
    if (output >= 0) dup2(output, STDOUT_FILENO);
    defaultSignals(options.ignoreHangUp);
    if (alone) execProgram();
    runAsShell(job_ == PtyOptions::Job::kForeground, report[1], commands[0]);
  }
  ASSERT_GT(child, 0) << std::strerror(errno);
  if (options.output == PtyOptions::Output::kTee) close(output);
  if (alone) {
    pid_ = child;
    return;
  }
  shell_ = child;
  close(report[1]);
  close(commands[0]);
  report_ = report[0];
  commands_ = commands[1];
  ASSERT_TRUE(readAll(report_, &pid_, sizeof pid_)) << "no job started";
}

PtyProgram::~PtyProgram() {
  if (!status_) {
    if (pid_ > 0) kill(pid_, SIGKILL);
    if (shell_ < 0 && pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  if (shell_ > 0) {
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
  }
  for (int fd : {master_, slave_, teeFrom_, outputFile_, report_, commands_}) {
    if (fd >= 0) close(fd);
  }
}

void PtyProgram::type(std::string_view keys) {
  ASSERT_TRUE(writeAll(master_, keys.data(), keys.size()));
}

bool PtyProgram::readSome(std::chrono::milliseconds timeout) {
  if (master_ < 0) {
    poll(nullptr, 0, static_cast<int>(timeout.count()));
    return false;
  }
  pollfd ready[2] = {{master_, POLLIN, 0}, {teeFrom_, POLLIN, 0}};
  const int got = poll(ready, teeFrom_ >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
  if (got <= 0) {
    tellWidth();
    return false;
  }
  char chunk[4096];
  bool any = false;
  if (teeFrom_ >= 0 && ready[1].revents != 0) {
    const ssize_t n = read(teeFrom_, chunk, sizeof chunk);
    if (n > 0) {
      EXPECT_TRUE(writeAll(slave_, chunk, static_cast<std::size_t>(n)));
      any = true;
    } else if (n == 0 || errno != EINTR) {
      close(teeFrom_);
      teeFrom_ = -1;
    }
  }
  if (ready[0].revents != 0) {
    const ssize_t n = read(master_, chunk, sizeof chunk);
    if (n > 0) {
      screen_.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
      // What the terminal answers, the program reads as typed.
      const std::string replies = screen_.takeReplies();
      if (holdReports_) {
        heldReplies_ += replies;
      } else {
        EXPECT_TRUE(writeAll(master_, replies.data(), replies.size()));
      }
      any = true;
    }
  }
  return any;
}

void PtyProgram::tellWidth() {
  if (untoldWidth_ == 0) return;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(untoldWidth_);
  size.ws_row = static_cast<unsigned short>(height_ > 0 ? height_ : 24);
  untoldWidth_ = 0;
  EXPECT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
}

bool PtyProgram::waitUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + kLimit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    readSome(kPollStep);
  }
  return true;
}

bool PtyProgram::waitFor(std::string_view text) {
  return waitUntil([&] { return screen_.text().find(text) != std::string::npos; });
}

bool PtyProgram::waitForOutput(std::string_view text) {
  waitUntil([&] { return outputFile().size() >= text.size(); });
  return outputFile() == text;
}

bool PtyProgram::ended() {
  if (status_) return true;
  int status = 0;
  if (shell_ < 0) {
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = status;
    return true;
  }
  if (waitpid(shell_, &status, WNOHANG) != shell_) return false;
  shell_ = -1;
  if (readAll(report_, &status, sizeof status)) status_ = status;
  return true;
}

std::optional<int> PtyProgram::waitForEnd() {
  const auto deadline = Clock::now() + kLimit;
  while (!ended()) {
    if (Clock::now() >= deadline) return std::nullopt;
    readSome(kPollStep);
  }
  // What the program wrote last may still be on its way: through the tee,
  // whose pipe ends once the program has, and through the terminal itself,
  // which hands the master what the slave was given in its own time.
  while (teeFrom_ >= 0) {
    if (Clock::now() >= deadline) return std::nullopt;
    readSome(kPollStep);
  }
  if (!readToMark(deadline)) return std::nullopt;
  return status_;
}

bool PtyProgram::readToMark(Clock::time_point deadline) {
  if (master_ < 0) return true;  // hung up: nothing more comes
  // Plain letters, which the terminal passes on as they are in every mode.
  constexpr std::string_view kMark = "primiTestEndOfScreenMark";
  if (!writeAll(slave_, kMark.data(), kMark.size())) return false;
  std::string unread;
  while (unread.find(kMark) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(master_, chunk, sizeof chunk);
    if (n > 0) unread.append(chunk, static_cast<std::size_t>(n));
  }
  screen_.feed(std::string_view(unread).substr(0, unread.find(kMark)));
  return true;
}

bool PtyProgram::waitUntilStopped() {
  const auto deadline = Clock::now() + kLimit;
  while (Clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (name) state ...: the state follows the name's closing parenthesis.
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T') {
      return true;
    }
    readSome(kPollStep);
  }
  return false;
}

bool PtyProgram::waitUntilQueued(int count) {
  const auto deadline = Clock::now() + kLimit;
  while (Clock::now() < deadline) {
    int queued = 0;
    if (ioctl(slave_, TIOCINQ, &queued) == 0 && queued >= count) return true;
    readSome(kPollStep);
  }
  return false;
}

void PtyProgram::resize(int width) {
  while (readSome(std::chrono::milliseconds(0))) {
  }
  tellWidth();
  screen_.resize(width, reflow_ ? TerminalScreen::Resize::kReflow : TerminalScreen::Resize::kCut);
  untoldWidth_ = width;
  // A terminal that reflows its rows tells the program of its new size a
  // while after taking it, as tmux does, and meanwhile answers at the new
  // width: here at the next change, or once the program shows nothing more.
  if (!reflow_) tellWidth();
}

void PtyProgram::tellShell(char command) {
  ASSERT_GE(commands_, 0) << "no shell";
  ASSERT_TRUE(writeAll(commands_, &command, 1));
  // The shell's echo: the command is carried out.
  char done = 0;
  ASSERT_TRUE(readAll(report_, &done, 1));
  ASSERT_EQ(done, command);
}

void PtyProgram::backgroundJob() {
  tellShell('b');
}

void PtyProgram::foregroundJob() {
  tellShell('f');
}

std::string PtyProgram::takeHeldReplies() {
  std::string replies;
  replies.swap(heldReplies_);
  return replies;
}

int PtyProgram::unreadInput() const {
  int queued = 0;
  return ioctl(slave_, TIOCINQ, &queued) == 0 ? queued : -1;
}

std::string PtyProgram::sttySettings() const {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    dup2(slave_, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execlp("stty", "stty", "-g", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char chunk[256];
  ssize_t n = 0;
  while ((n = read(out[0], chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stty -g failed";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void PtyProgram::hangUp() {
  close(master_);
  close(slave_);
  master_ = slave_ = -1;
}

termios PtyProgram::settings() const {
  termios now{};
  tcgetattr(master_, &now);
  return now;
}

std::string PtyProgram::outputFile() const {
  std::string text;
  char chunk[4096];
  ssize_t n = 0;
  off_t at = 0;
  while ((n = pread(outputFile_, chunk, sizeof chunk, at)) > 0) {
    text.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

}  // namespace primi::testing
