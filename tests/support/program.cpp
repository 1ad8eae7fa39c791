#include "support/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <utility>

extern char** environ;

namespace primi::testing {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Appends what the descriptor gives before the deadline; false at the end of
// its data or at the deadline.
bool readSome(int fd, std::string& screen, Clock::time_point deadline) {
  for (;;) {
    const int left = millisecondsLeft(deadline);
    if (left == 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    screen.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
}

}  // namespace

ProgramProcess::ProgramProcess(const char* path, ProgramSetup setup) {
  // A program that ends early must fail the test, not kill it.
  signal(SIGPIPE, SIG_IGN);
  int toChild[2];
  int fromChild[2] = {-1, -1};
  int errors[2] = {-1, -1};
  if (pipe2(toChild, O_CLOEXEC) != 0) return;
  if (pipe2(fromChild, O_CLOEXEC) != 0 || (setup.keepErrors && pipe2(errors, O_CLOEXEC) != 0)) {
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
      if (fd >= 0) close(fd);
    }
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  switch (setup.screen) {
    case ProgramSetup::Screen::kPipe:
      posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
      break;
    case ProgramSetup::Screen::kDevFull:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      break;
    case ProgramSetup::Screen::kClosed:
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      break;
  }
  if (setup.keepErrors) posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  // SIGPIPE and SIGINT as a shell hands them on, whatever this process does with them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (!setup.ignoreBrokenPipe) sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::string program(path);
  std::vector<char*> argv{program.data()};
  for (std::string& argument : setup.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, path, &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  toChild_ = toChild[1];
  fromChild_ = fromChild[0];
  if (setup.keepErrors) {
    close(errors[1]);
    errorsFromChild_ = errors[0];
  }
}

ProgramProcess::~ProgramProcess() {
  for (int fd : {toChild_, fromChild_, errorsFromChild_}) {
    if (fd >= 0) close(fd);
  }
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ProgramProcess::send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(toChild_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> ProgramProcess::readUntil(std::string_view text,
                                                     std::chrono::seconds limit) {
  std::string screen = std::move(unread_);
  unread_.clear();
  const auto deadline = Clock::now() + limit;
  std::size_t from = 0;  // text does not begin before this
  for (;;) {
    const std::size_t at = screen.find(text, from);
    if (at != std::string::npos) {
      unread_ = screen.substr(at + text.size());
      screen.resize(at + text.size());
      return screen;
    }
    from = screen.size() < text.size() ? 0 : screen.size() - text.size() + 1;
    if (!readSome(fromChild_, screen, deadline)) {
      unread_ = std::move(screen);
      return std::nullopt;
    }
  }
}

long ProgramProcess::peakKilobytes() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  long peak = -1;
  long mapped = 0;
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) peak = std::stol(line.substr(6));
    if (line.starts_with("RssFile:")) mapped += std::stol(line.substr(8));
    if (line.starts_with("RssShmem:")) mapped += std::stol(line.substr(9));
  }
  return peak < 0 ? -1 : peak - mapped;
}

int ProgramProcess::finish(std::string& rest, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  close(toChild_);
  toChild_ = -1;
  rest += unread_;
  unread_.clear();
  while (readSome(fromChild_, rest, deadline)) {
  }
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && millisecondsLeft(deadline) > 0) {
    usleep(10000);
  }
  if (done != pid_) return -1;  // the destructor kills it
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ProgramProcess::closeScreen() {
  close(fromChild_);
  fromChild_ = -1;
}

std::optional<int> ProgramProcess::waitForStatus(std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && millisecondsLeft(deadline) > 0) {
    usleep(5000);
  }
  if (done != pid_) return std::nullopt;  // the destructor kills it
  pid_ = -1;
  return status;
}

std::string ProgramProcess::errors() {
  std::string text;
  if (errorsFromChild_ < 0) return text;
  char chunk[256];
  ssize_t n = 0;
  while ((n = read(errorsFromChild_, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

ProgramRun runProgram(const std::string& script, std::chrono::seconds limit) {
  ProgramRun run;
  ProgramProcess program(PRIMI_BINARY);
  if (!program.started()) {
    ADD_FAILURE() << "cannot start " << PRIMI_BINARY;
    return run;
  }
  // The scripts are far smaller than a pipe's buffer, so this cannot stall.
  EXPECT_TRUE(program.send(script));
  run.status = program.finish(run.screen, limit);
  EXPECT_NE(run.status, -1) << "the program did not exit by itself within " << limit.count()
                            << " s";
  return run;
}

void expectRun(const std::string& script, const Transcript& expected) {
  const ProgramRun run = runProgram(script);
  EXPECT_EQ(maskTime(run.screen), expected.text()) << "script:\n" << script;
  EXPECT_EQ(run.status, 0);
}

}  // namespace primi::testing
