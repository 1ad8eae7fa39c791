// Times commands as whole processes, in turns: each round starts each of them
// once (in the order given, then the reverse order the next round, so that
// none always runs on the caches another left), each with its standard input
// read from a file and its standard output thrown away, and takes the
// wall-clock time from just before posix_spawn to the end of waitpid. No
// shell and no pipe stand between the clock and the process.
//
//   process_timer ROUNDS INPUT PROGRAM [ARG...] [-- INPUT PROGRAM [ARG...]]...
//
// INPUT is a file, or - for /dev/null. After two rounds that are not counted,
// prints one line: the median time of each command in seconds, then for each
// pair of commands i < j, in the order (0, 1), (0, 2), ..., (1, 2), ..., the
// median of the ratio of i's time to j's within a round.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string input;
  std::vector<char*> argv;  // ends with nullptr
};

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The seconds one run of the command takes; exits when it cannot be started or
// does not end with status 0.
double timeOnce(const Command& c) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const char* input = c.input == "-" ? "/dev/null" : c.input.c_str();
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const double start = now();
  const int error = posix_spawn(&pid, c.argv[0], &actions, nullptr, c.argv.data(), environ);
  if (error != 0) {
    std::fprintf(stderr, "process_timer: %s: %s\n", c.argv[0], std::strerror(error));
    std::exit(2);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const double end = now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "process_timer: %s ended with status %d\n", c.argv[0], status);
    std::exit(2);
  }
  return end - start;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Command> commands;
  for (int at = 2; at < argc; ++at) {
    Command c;
    c.input = argv[at++];
    while (at < argc && std::strcmp(argv[at], "--") != 0) c.argv.push_back(argv[at++]);
    if (c.argv.empty()) break;
    c.argv.push_back(nullptr);
    commands.push_back(c);
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 0;
  if (rounds < 1 || commands.size() < 2) {
    std::fprintf(stderr, "usage: %s ROUNDS INPUT PROGRAM [ARG...] [-- INPUT PROGRAM [ARG...]]...\n",
                 argv[0]);
    return 2;
  }
  const std::size_t n = commands.size();
  constexpr int kWarmUp = 2;
  std::vector<std::vector<double>> times(n);
  std::vector<std::vector<double>> ratios(n * (n - 1) / 2);
  std::vector<double> round(n);
  for (int r = -kWarmUp; r < rounds; ++r) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (r + kWarmUp) % 2 == 0 ? k : n - 1 - k;
      round[i] = timeOnce(commands[i]);
    }
    if (r < 0) continue;
    for (std::size_t i = 0; i < n; ++i) times[i].push_back(round[i]);
    std::size_t pair = 0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) ratios[pair++].push_back(round[i] / round[j]);
    }
  }
  for (std::size_t i = 0; i < n; ++i) std::printf("%.6f ", median(times[i]));
  for (std::size_t pair = 0; pair < ratios.size(); ++pair) {
    std::printf("%.4f%s", median(ratios[pair]), pair + 1 < ratios.size() ? " " : "");
  }
  std::printf("\n");
  return 0;
}
