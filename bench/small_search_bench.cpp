// Lists of the small-number search beside GMP's nextprime over the same
// primes: from the largest start of twelve digits, and from the two exponent
// forms that reach furthest below 2^53. These cases run in the table of
// search_bench.cpp, with which they share main().
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "list/list_state.hpp"
#include "primes/wheel_sieve.hpp"
#include "small/small_search.hpp"
#include "support/fakes.hpp"

namespace {

// One list as the dialogue hands it over, from the start value of the start
// text as rewritten, by a search that lives as long as the case, as it lives
// as long as the program.
void smallList(benchmark::State& state, double startValue, int wanted) {
  primi::testing::DiscardedConsole c;
  primi::SmallNumberSearch search(primi::readCpuFeatures());
  for (auto _ : state) {
    primi::ListState list;
    list.startValue = startValue;
    list.primesWanted = wanted;
    search.run(c.console, list);
    benchmark::DoNotOptimize(list.primesFound);
  }
}

// The same primes by mpz_nextprime from the number below the first candidate.
void nextPrimeList(benchmark::State& state, const char* firstCandidate, int wanted) {
  mpz_t n;
  mpz_init(n);
  for (auto _ : state) {
    mpz_set_str(n, firstCandidate, 10);
    mpz_sub_ui(n, n, 1);
    for (int i = 0; i < wanted; ++i) mpz_nextprime(n, n);
    benchmark::DoNotOptimize(n);
  }
  mpz_clear(n);
}

// The sieve alone, as the small search runs it where it sieves through:
// `segments` whole segments from `from` on, struck out by every prime up to
// the root of each, their primes read by the trailing zeros of each word. The
// counter "numbers" (the numbers the segments stand for) sets the time per
// number beside the table.
void sieveThrough(benchmark::State& state, std::uint64_t from, int segments) {
  const auto sieve = std::make_unique<primi::WheelSieve>();
  std::uint64_t sum = 0;
  for (auto _ : state) {
    sieve->startAt(from);
    for (int s = 0; s < segments; ++s) {
      const std::uint64_t last =
          sieve->nextLow() + primi::kWheelSpan * std::uint64_t{primi::kSegmentBytes} - 1;
      auto root = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(last)));
      while (std::uint64_t{root} * root > last) --root;
      sieve->sieveNext(primi::kSegmentBytes, root);
      for (int w = 0; w < sieve->wordCount(); ++w) {
        const std::uint64_t wordLow = sieve->low() + 240 * static_cast<std::uint64_t>(w);
        for (std::uint64_t alive = sieve->word(w); alive != 0; alive &= alive - 1) {
          sum += wordLow + primi::kWheelBitValue[static_cast<std::size_t>(std::countr_zero(alive))];
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["numbers"] =
      static_cast<double>(segments) * primi::kWheelSpan * primi::kSegmentBytes;
}

struct SmallCase {
  const char* typed;           // the start text as typed
  double startValue;           // its value once the last digit is rewritten
  const char* firstCandidate;  // the first odd number tested
  int wanted;
};

const bool kRegistered = [] {
  benchmark::RegisterBenchmark("sieve from 10^11, 16 segments/per number", sieveThrough,
                               std::uint64_t{100000000000}, 16)
      ->Unit(benchmark::kMillisecond);
  // "1e14" and "9e14" are rewritten to 1e15 and 9e15, even values: their
  // lists start at the odd number below.
  for (const SmallCase& c : {SmallCase{"999999999999", 999999999999.0, "999999999999", 10000},
                             SmallCase{"1e14", 1e15, "999999999999999", 1000},
                             SmallCase{"9e14", 9e15, "8999999999999999", 1000}}) {
    const std::string name = std::to_string(c.wanted) + " primes from " + c.typed;
    benchmark::RegisterBenchmark((name + "/primi").c_str(), smallList, c.startValue, c.wanted)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/gmp").c_str(), nextPrimeList, c.firstCandidate, c.wanted)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
