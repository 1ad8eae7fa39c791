// Lists of the small-number search beside GMP's nextprime over the same
// primes: from the largest start of twelve digits, and from the two exponent
// forms that reach furthest below 2^53. These cases run in the table of
// search_bench.cpp, with which they share main().
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <string>

#include "discarded_console.hpp"
#include "list/list_state.hpp"
#include "small/trial_division.hpp"

namespace {

// One list as the dialogue hands it over, from the start value of the start
// text as rewritten, by a search that lives as long as the case, as it lives
// as long as the program.
void smallList(benchmark::State& state, double startValue, int wanted) {
  primi::bench::DiscardedConsole c;
  primi::SmallNumberSearch search;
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

struct SmallCase {
  const char* typed;           // the start text as typed
  double startValue;           // its value once the last digit is rewritten
  const char* firstCandidate;  // the first odd number tested
  int wanted;
};

const bool kRegistered = [] {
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
