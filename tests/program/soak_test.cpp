// One run of the built program making list after list through a pipe: every
// listed prime checked against GMP, and the process's peak memory after the
// last list no higher than after the first hundred.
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
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace primi {
namespace {

constexpr int kLists = 2000;
constexpr int kSettleLists = 100;  // the peak after these is the one the rest must keep
constexpr std::uint64_t kSeed = 20261224;
constexpr auto kReplyLimit = std::chrono::seconds(30);

constexpr std::string_view kClosingQuestion =
    "se vuoi uscire devi premere solo il tasto Invio\n ? ";

// The program on two pipes, talked to one list at a time.
class Program {
 public:
  Program() {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << errno;
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    char path[] = PRIMI_BINARY;
    char* argv[] = {path, nullptr};
    const int spawned = posix_spawn(&pid_, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    toChild_ = toChild[1];
    fromChild_ = fromChild[0];
    if (spawned != 0) {
      ADD_FAILURE() << "posix_spawn " << path << ": " << spawned;
      pid_ = -1;
    }
    signal(SIGPIPE, SIG_IGN);
  }

  ~Program() {
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }

  bool send(const std::string& replies) {
    std::size_t done = 0;
    while (done < replies.size()) {
      const ssize_t n = write(toChild_, replies.data() + done, replies.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads the screen until it ends with `tail`; gives what came, or nothing
  // when the program ended or kept silent past the limit.
  std::optional<std::string> readUntil(std::string_view tail) {
    std::string screen;
    const auto deadline = std::chrono::steady_clock::now() + kReplyLimit;
    char buffer[4096];
    while (!screen.ends_with(tail)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fromChild_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      const ssize_t n = read(fromChild_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      screen.append(buffer, static_cast<std::size_t>(n));
    }
    return screen;
  }

  // The peak resident size so far, in kB, from /proc/<pid>/status.
  long peakKilobytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return -1;
  }

  // Closes the input and waits for the end; gives the exit status, -1 when
  // the program did not exit by itself. (The child's getrusage peak is no
  // measure here: across exec it keeps the spawning process's own peak.)
  int finish() {
    close(toChild_);
    toChild_ = -1;
    char buffer[4096];
    while (read(fromChild_, buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    const pid_t done = waitpid(pid_, &status, 0);
    pid_ = -1;
    if (done <= 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

// A start of `digits` decimal digits, the first not 0.
std::string randomStart(std::mt19937_64& random, int digits) {
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> lead(1, 9);
  std::string text(1, static_cast<char>('0' + lead(random)));
  while (static_cast<int>(text.size()) < digits) text += static_cast<char>('0' + digit(random));
  return text;
}

// The rows " <count> )  p = <prime> è PRIMO" of a screen, in order.
std::vector<std::pair<std::string, std::string>> resultRows(const std::string& screen) {
  constexpr std::string_view kMiddle = " )  p = ";
  constexpr std::string_view kEnd = " \xC3\xA8 PRIMO";
  std::vector<std::pair<std::string, std::string>> rows;
  std::size_t at = 0;
  while (at < screen.size()) {
    std::size_t next = screen.find('\n', at);
    if (next == std::string::npos) next = screen.size();
    const std::string_view row(screen.data() + at, next - at);
    at = next + 1;
    const std::size_t middle = row.find(kMiddle);
    if (!row.starts_with(' ') || middle == std::string_view::npos || !row.ends_with(kEnd)) continue;
    const std::size_t primeAt = middle + kMiddle.size();
    rows.emplace_back(row.substr(1, middle - 1),
                      row.substr(primeAt, row.size() - kEnd.size() - primeAt));
  }
  return rows;
}

// The primes of one list, from the screen, against the primes GMP finds from
// the same start: the first prime at or above the start, then each next one.
void checkList(const std::string& screen, const std::string& start, int wanted, int list) {
  mpz_t expected;
  mpz_t shown;
  mpz_init_set_str(expected, start.c_str(), 10);
  mpz_init(shown);
  mpz_sub_ui(expected, expected, 1);
  const auto rows = resultRows(screen);
  int count = 0;
  for (const auto& [countText, prime] : rows) {
    ++count;
    mpz_nextprime(expected, expected);
    EXPECT_EQ(countText, std::to_string(count)) << "list " << list << " from " << start;
    EXPECT_TRUE(mpz_set_str(shown, prime.c_str(), 10) == 0 && mpz_cmp(shown, expected) == 0)
        << "list " << list << " from " << start << ": " << prime;
  }
  EXPECT_EQ(count, wanted) << "list " << list << " from " << start << ":\n" << screen;
  mpz_clears(expected, shown, nullptr);
}

TEST(SoakTest, TwoThousandListsInOneRunKeepTheirPeakMemory) {
  Program program;
  ASSERT_TRUE(program.started());
  std::mt19937_64 random(kSeed);
  std::uniform_int_distribution<int> kind(0, 99);
  const auto began = std::chrono::steady_clock::now();
  long firstPeak = -1;
  long settledPeak = -1;
  long finalPeak = -1;
  ASSERT_TRUE(program.readUntil("introduci il numero iniziale N : ")) << "no start prompt";
  for (int list = 1; list <= kLists; ++list) {
    // Mostly short starts with a few primes; now and then a long one with one
    // or two.
    const int k = kind(random);
    int digits = 0;
    int wanted = 0;
    if (k < 80) {
      digits = std::uniform_int_distribution<int>(13, 20)(random);
      wanted = std::uniform_int_distribution<int>(1, 4)(random);
    } else if (k < 95) {
      digits = std::uniform_int_distribution<int>(21, 40)(random);
      wanted = std::uniform_int_distribution<int>(1, 2)(random);
    } else {
      digits = std::uniform_int_distribution<int>(41, 60)(random);
      wanted = 1;
    }
    const std::string start = randomStart(random, digits);
    const std::string replies =
        (list > 1 ? "s\n" : "") + start + "\n" + std::to_string(wanted) + "\n";
    ASSERT_TRUE(program.send(replies)) << "list " << list;
    const std::optional<std::string> screen = program.readUntil(kClosingQuestion);
    ASSERT_TRUE(screen) << "list " << list << " from " << start << ": no closing question";
    checkList(*screen, start, wanted, list);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "seed " << kSeed << ", stopped at list " << list;
      return;
    }
    if (list == 1) firstPeak = program.peakKilobytes();
    if (list == kSettleLists) settledPeak = program.peakKilobytes();
    if (list == kLists) finalPeak = program.peakKilobytes();
  }
  ASSERT_TRUE(program.send("n\n"));
  const int status = program.finish();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf(
      "%d lists in %.1f s; peak resident size %ld kB after 1 list, %ld kB after %d, %ld kB after "
      "%d\n",
      kLists, seconds, firstPeak, settledPeak, kSettleLists, finalPeak, kLists);
  EXPECT_EQ(status, 0);
  ASSERT_GT(settledPeak, 0);
  EXPECT_LE(finalPeak, settledPeak);
}

}  // namespace
}  // namespace primi
