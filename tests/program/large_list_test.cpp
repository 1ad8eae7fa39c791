// Whole dialogues with a large list: the built program, its replies on a pipe
// and its screen read from another.
#include <fcntl.h>
#include <gmp.h>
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

#include "search/search_oracle.hpp"
#include "support/transcript.hpp"

extern char** environ;

namespace primi {
namespace {

using testing::Mpz;
using testing::Transcript;

// Generous: a list at 250 digits takes seconds, more under the sanitizers.
constexpr auto kRunLimit = std::chrono::seconds(300);

struct ProgramRun {
  std::string screen;
  int status = -1;  // the exit status, -1 when the program did not exit by itself
};

// Runs the program with `script` as its whole standard input and gives what it
// wrote; a run past the limit is killed.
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
  // A script is far smaller than a pipe's buffer, so the write cannot block.
  signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(write(toChild[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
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
  if (waitpid(pid, &status, WNOHANG) == 0) {
    // Output closed or the limit passed: give the program a moment, then stop it.
    usleep(100000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end within the limit";
      return run;
    }
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The seconds of every time line as "#", after checking that they are a number.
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
      EXPECT_EQ(seconds.find_first_not_of(" .0123456789"), std::string_view::npos) << row;
      masked += label + "#" + unit;
    } else {
      masked += row;
    }
    at = end;
  }
  return masked;
}

// " <count> )  p = <prime> è PRIMO", by the item rules: a prime that does not fit
// behind the count starts a new row.
Transcript& resultByItemRules(Transcript& t, int count, const std::string& prime) {
  const std::string head = " " + std::to_string(count) + " )  p = ";
  if (head.size() + prime.size() <= 80) {
    if (head.size() + prime.size() + 8 <= 80) return t.row(head + prime + " è PRIMO");
    return t.row(head + prime).row(" è PRIMO");
  }
  return t.row(head).row(prime + " è PRIMO");
}

void expectRun(const std::string& script, const Transcript& expected) {
  const ProgramRun run = runProgram(script);
  EXPECT_EQ(maskTime(run.screen), expected.text()) << "script:\n" << script;
  EXPECT_EQ(run.status, 0);
}

// A start text of `digits` digits at most a few candidates below a prime (and
// not ending in 5, which the dialogue would rewrite), with that prime.
struct NearPrime {
  std::string start;
  std::string prime;
};

NearPrime nearPrime(int digits, unsigned long seed) {
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, seed);
  const Mpz low = testing::tenPowerPlus(static_cast<unsigned long>(digits - 1), 0);
  Mpz span;
  mpz_mul_ui(span.get(), low.get(), 9);
  Mpz n;
  for (;;) {
    mpz_urandomm(n.get(), state, span.get());
    mpz_add(n.get(), n.get(), low.get());
    mpz_nextprime(n.get(), n.get());
    const std::string prime = n.text();
    if (prime.size() != static_cast<std::size_t>(digits)) continue;
    mpz_sub_ui(n.get(), n.get(), 6);
    const std::string start = n.text();
    if (start.back() == '5' || start.size() != prime.size()) continue;
    gmp_randclear(state);
    return {start, prime};
  }
}

// The exact lines of three large lists, with a small one between them: the
// search keeps its generator from list to list and starts each list afresh.
TEST(LargeListTest, LargeListsOneAfterAnotherAndASmallOneBetween) {
  Transcript expected;
  expected.banner().startPrompt("1000000000000").digitCount(13).countPrompt("3").emptyRow();
  expected.row(" 1 )  p = 1000000000039 è PRIMO");
  expected.row(" 2 )  p = 1000000000061 è PRIMO");
  expected.row(" 3 )  p = 1000000000063 è PRIMO");
  expected.closing("#", "s");
  expected.startPrompt("99999999999990").digitCount(14).countPrompt("2").emptyRow();
  expected.row(" 1 )  p = 100000000000031 è PRIMO");
  expected.row(" 2 )  p = 100000000000067 è PRIMO");
  expected.closing("#", "s");
  expected.startPrompt("100").digitCount(3).countPrompt("1").emptyRow();
  expected.smallResult(1, 101).closing("#", "S");
  expected.startPrompt("1000000000002").digitCount(13).countPrompt("1").emptyRow();
  expected.row(" 1 )  p = 1000000000039 è PRIMO");
  expected.closing("#", "");
  expectRun("1000000000000\n3\ns\n99999999999990\n2\ns\n100\n1\nS\n1000000000002\n1\n\n", expected);
}

// The result line of a start text longer than the room behind the count: the
// number starts a new row, and at 250 digits wraps at column 80.
TEST(LargeListTest, LongStartTextsUpTo250Digits) {
  for (int digits : {70, 71, 250}) {
    const NearPrime near = nearPrime(digits, 4400 + static_cast<unsigned long>(digits));
    SCOPED_TRACE("start " + near.start);
    Transcript expected;
    expected.banner().startPrompt(near.start).digitCount(digits).countPrompt("1").emptyRow();
    resultByItemRules(expected, 1, near.prime).closing("#", "n");
    expectRun(near.start + "\n1\nn\n", expected);
  }
}

}  // namespace
}  // namespace primi
