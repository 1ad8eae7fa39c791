#include "support/program_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace primi::testing {

ProgramRun runProgram(const std::string& script, std::chrono::seconds limit) {
  ProgramRun run;
  int toChild[2];
  int fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  char path[] = PRIMI_BINARY;
  char* argv[] = {path, nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "posix_spawn " << path << ": " << spawned;
    close(toChild[1]);
    close(fromChild[0]);
    return run;
  }
  signal(SIGPIPE, SIG_IGN);  // a program that ends early closes its input

  // Feed the script and drain the screen together, so that a script or a
  // screen larger than a pipe's buffer cannot stall either side.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t sent = 0;
  int input = toChild[1];
  if (script.empty()) close(input), input = -1;
  char buffer[8192];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{fromChild[0], POLLIN, 0}, {input, POLLOUT, 0}};
    const int ready = poll(fds, input >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (input >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = write(input, script.data() + sent, script.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 || sent == script.size()) close(input), input = -1;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      run.screen.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (input >= 0) close(input);
  close(fromChild[0]);

  int status = 0;
  rusage usage{};
  pid_t done = 0;
  while ((done = wait4(pid, &status, WNOHANG, &usage)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    usleep(5000);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the program did not end within " << limit.count() << " s";
    return run;
  }
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

std::string maskTime(const std::string& screen) {
  const std::string label = "tempo di calcolo: ";
  const std::string unit = " secondi\n";
  std::string masked;
  std::size_t at = 0;
  while (at < screen.size()) {
    std::size_t end = screen.find('\n', at);
    end = end == std::string::npos ? screen.size() : end + 1;
    const std::string_view row(screen.data() + at, end - at);
    if (row.starts_with(label) && row.ends_with(unit)) {
      const std::string_view seconds =
          row.substr(label.size(), row.size() - label.size() - unit.size());
      EXPECT_EQ(seconds.find_first_not_of(" -.0123456789D+"), std::string_view::npos) << row;
      masked += label + "#" + unit;
    } else {
      masked += row;
    }
    at = end;
  }
  return masked;
}

}  // namespace primi::testing
