// The built program with its replies on a pipe and its screen read from another.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "support/transcript.hpp"

extern char** environ;

namespace primi {
namespace {

using testing::Transcript;

constexpr auto kRunLimit = std::chrono::seconds(60);

struct ProgramRun {
  std::string screen;
  bool exited = false;  // ended by itself, within the time limit
  int status = -1;
};

// Starts the program with `script` as its whole standard input and collects
// its standard output until it ends; a run past the limit is killed.
ProgramRun runProgram(const std::string& script) {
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

  // The scripts are far smaller than a pipe's buffer, so this cannot block.
  signal(SIGPIPE, SIG_IGN);
  const ssize_t written = write(toChild[1], script.data(), script.size());
  EXPECT_EQ(written, static_cast<ssize_t>(script.size()));
  close(toChild[1]);

  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fromChild[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.screen.append(buffer, static_cast<std::size_t>(n));
  }
  close(fromChild[0]);

  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    usleep(10000);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the program did not end within the limit";
    return run;
  }
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  return run;
}

// The time of every time line as "#".
std::string maskTime(const std::string& screen) {
  constexpr std::string_view kLabel = "tempo di calcolo: ";
  constexpr std::string_view kUnit = " secondi";
  std::string masked;
  std::size_t at = 0;
  while (at < screen.size()) {
    std::size_t end = screen.find('\n', at);
    end = end == std::string::npos ? screen.size() : end + 1;
    const std::string_view row(screen.data() + at, end - at);
    if (row.starts_with(kLabel) && row.ends_with(std::string(kUnit) + "\n")) {
      masked += std::string(kLabel) + "#" + std::string(kUnit) + "\n";
    } else {
      masked += row;
    }
    at = end;
  }
  return masked;
}

void expectRun(const std::string& script, const Transcript& expected) {
  const ProgramRun run = runProgram(script);
  EXPECT_EQ(maskTime(run.screen), expected.text()) << "script:\n" << script;
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0);
}

TEST(PipeTest, SampleSession) {
  Transcript expected;
  expected.banner().startPrompt("100").digitCount(3).countPrompt("3").emptyRow();
  expected.smallResult(1, 101).smallResult(2, 103).smallResult(3, 107).closing("#", "n");
  expectRun("100\n3\nn\n", expected);
}

TEST(PipeTest, LargeList) {
  Transcript expected;
  expected.banner().startPrompt("1000000000000").digitCount(13).countPrompt("3").emptyRow();
  expected.largeResult(1, "1000000000039")
      .largeResult(2, "1000000000061")
      .largeResult(3, "1000000000063")
      .closing("#", "n");
  expectRun("1000000000000\n3\nn\n", expected);
}

TEST(PipeTest, SeveralListsWithRejectedReplies) {
  Transcript expected;
  expected.banner().startPrompt("abc").row("il numero inziale N deve essere maggiore di 1");
  expected.startPrompt("1e20").digitCount(4);
  expected.row("N deve essere scritto per esteso con le sole cifre da 0 a 9");
  expected.startPrompt("2").digitCount(1).countPrompt("abc").emptyRow().row("Redo from start");
  expected.countPrompt("0").row("devi introdurre un valore maggiore di zero");
  expected.countPrompt("1").emptyRow().row(" 1 )   2  è PRIMO ").smallResult(2, 3);
  expected.closing("#", " s ");
  expected.startPrompt("12a").digitCount(3).countPrompt("2.5").emptyRow();
  expected.smallResult(1, 127).smallResult(2, 131).smallResult(3, 137).closing("#", "S");
  expected.startPrompt("999999999999").digitCount(12).countPrompt("1").emptyRow();
  expected.smallResult(1, 1000000000039).closing("#", "s");
  expected.startPrompt("0000000000000101").digitCount(16).countPrompt("1").emptyRow();
  expected.smallResult(1, 101).closing("#", "si");
  expectRun(
      "abc\n1e20\n2\nabc\n0\n1\n s \n12a\n2.5\nS\n999999999999\n1\ns\n"
      "0000000000000101\n1\nsi\n3\n1\n",
      expected);
}

TEST(PipeTest, EmptyAnswerEndsTheProgram) {
  Transcript expected;
  expected.banner().startPrompt("9").digitCount(1).countPrompt("1").emptyRow();
  expected.smallResult(1, 11).closing("#", "");
  expectRun("9\n1\n\n9\n1\n", expected);
}

TEST(PipeTest, EndOfInputAtEachPromptEndsTheRun) {
  struct Case {
    const char* script;
    Transcript expected;
  };
  Transcript atStart;
  atStart.banner().startPrompt("");
  Transcript atCount;
  atCount.banner().startPrompt("3").digitCount(1).countPrompt("");
  Transcript atQuestion;
  atQuestion.banner().startPrompt("3").digitCount(1).countPrompt("1").emptyRow();
  atQuestion.smallResult(1, 3).closing("#", "");
  Transcript afterRejection;
  afterRejection.banner().startPrompt("3").digitCount(1).countPrompt("0");
  afterRejection.row("devi introdurre un valore maggiore di zero").countPrompt("");
  const Case cases[] = {
      {"", atStart}, {"3\n", atCount}, {"3\n1\n", atQuestion}, {"3\n0\n", afterRejection}};
  for (const Case& c : cases) expectRun(c.script, c.expected);
}

}  // namespace
}  // namespace primi
