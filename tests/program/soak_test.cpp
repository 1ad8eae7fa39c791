// One run of the built program making list after list through a pipe: every
// listed prime checked against GMP, and the process's peak memory after the
// last list no higher than after the first hundred, one long list among them.
#include <gmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/program.hpp"

namespace primi {
namespace {

constexpr int kLists = 2000;
constexpr int kSettleLists = 100;  // the peak after these is the one the rest must keep
constexpr int kLongList = 50;      // 2000 primes from 10^12, among those
constexpr std::uint64_t kSeed = 20261224;
constexpr auto kReplyLimit = std::chrono::seconds(30);

constexpr std::string_view kClosingQuestion =
    "se vuoi uscire devi premere solo il tasto Invio\n ? ";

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
  constexpr std::string_view kVerdict = " \xC3\xA8 PRIMO";
  std::vector<std::pair<std::string, std::string>> rows;
  std::size_t at = 0;
  while (at < screen.size()) {
    std::size_t next = screen.find('\n', at);
    if (next == std::string::npos) next = screen.size();
    const std::string_view row(screen.data() + at, next - at);
    at = next + 1;
    const std::size_t middle = row.find(kMiddle);
    if (!row.starts_with(' ') || middle == std::string_view::npos || !row.ends_with(kVerdict))
      continue;
    const std::size_t primeAt = middle + kMiddle.size();
    rows.emplace_back(row.substr(1, middle - 1),
                      row.substr(primeAt, row.size() - kVerdict.size() - primeAt));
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
  testing::ProgramProcess program(PRIMI_BINARY);
  ASSERT_TRUE(program.started());
  std::mt19937_64 random(kSeed);
  std::uniform_int_distribution<int> kind(0, 99);
  const auto began = std::chrono::steady_clock::now();
  long firstPeak = -1;
  long settledPeak = -1;
  long finalPeak = -1;
  ASSERT_TRUE(program.readUntil("introduci il numero iniziale N : ", kReplyLimit))
      << "no start prompt";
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
    std::string start = randomStart(random, digits);
    if (list == kLongList) {
      // The search touches its fixed arrays only as far as a list reads
      // them: one long list among the first ones reads them as far as any
      // list of the run, and the peak after it is the one the rest keep.
      start = "1000000000000";
      wanted = 2000;
    }
    const std::string replies =
        (list > 1 ? "s\n" : "") + start + "\n" + std::to_string(wanted) + "\n";
    ASSERT_TRUE(program.send(replies)) << "list " << list;
    const std::optional<std::string> screen = program.readUntil(kClosingQuestion, kReplyLimit);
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
  std::string rest;
  const int status = program.finish(rest, kReplyLimit);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf(
      "%d lists in %.1f s; peak resident size %ld kB after 1 list, %ld kB after %d, %ld kB after "
      "%d\n",
      kLists, seconds, firstPeak, settledPeak, kSettleLists, finalPeak, kLists);
  EXPECT_EQ(status, 0);
  ASSERT_GT(settledPeak, 0);
#if defined(__SANITIZE_ADDRESS__)
  // Built with the sanitizers, the program runs on their allocator, whose
  // bookkeeping grows by itself over a long run; the peak is a measure of the
  // program only without it.
  std::printf("peak not compared: the program runs under AddressSanitizer\n");
#else
  EXPECT_LE(finalPeak, settledPeak);
#endif
}

}  // namespace
}  // namespace primi
