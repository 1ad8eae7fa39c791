// What the fuzz targets share beside the stand-ins of tests/support: a
// property check that stops the run with the failing input, the echo of a
// reply and choices drawn from the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "support/fakes.hpp"
#include "support/mpz.hpp"

// A broken property: libFuzzer keeps the input that reached abort().
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

namespace primi::fuzz {

using testing::FixedClock;
using testing::fromWord;
using testing::Mpz;
using testing::RecordingScreen;
using testing::ReplyBytes;
using testing::ScriptedInput;
using testing::strongTestByGmp;
using testing::wordsValue;

// What the console shows of a reply typed at column 0: the line, wrapped
// every 80 characters, and its end.
inline std::string echoAtColumnZero(std::string_view line) {
  std::string shown;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i > 0 && i % kScreenWidth == 0) shown += '\n';
    shown += line[i];
  }
  return shown + '\n';
}

// The one reading of the fuzz targets' clocks.
inline constexpr double kFuzzTime = 36000.27;

// Deterministic choices drawn from the input itself (splitmix64), so that a
// saved input replays the same run.
class Choices {
 public:
  explicit Choices(std::string_view seedText) {
    for (unsigned char c : seedText) state_ = state_ * 1099511628211u + c;
  }
  unsigned long long next() {
    unsigned long long z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  unsigned long long state_ = 14695981039346656037ull;
};

}  // namespace primi::fuzz
