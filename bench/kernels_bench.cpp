// The fast limb kernels beside the straightforward operations, each kernel
// path this machine runs, and whole lists with and without the small-prime
// filter. These cases run before the table of search_bench.cpp, with which
// they share main().
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <memory>
#include <optional>
#include <string>

#include "bignum/limb_kernels.hpp"
#include "bignum/modular_power.hpp"
#include "bignum/modular_power_fast.hpp"
#include "dialogue/console.hpp"
#include "dialogue/list_state.hpp"
#include "search/driver.hpp"
#include "discarded_console.hpp"

namespace {

// The first prime from 7 * 10^(digits - 1) on.
std::string primeOfDigits(int digits) {
  mpz_t n;
  mpz_init(n);
  mpz_ui_pow_ui(n, 10, static_cast<unsigned long>(digits - 1));
  mpz_mul_ui(n, n, 7);
  mpz_nextprime(n, n);
  // mpz_sizeinbase may give one digit too many in base 10, and mpz_get_str wants two bytes more
  // for a sign and the terminator. The text is therefore cut at its first NUL, so that its size is
  // the true digit count.
  std::string text(mpz_sizeinbase(n, 10) + 2, '\0');
  mpz_get_str(text.data(), 10, n);
  text.resize(text.find('\0'));
  mpz_clear(n);
  return text;
}

// The first form runs modularPower; the other two share modularPowerFast and differ only in the
// kernels passed to it.
enum class PowerForm { kStraightforward, kPortable, kAvx512 };

// Sets up the candidate once, outside the timing, then times one power of the fixed base per
// iteration.
void power(benchmark::State& state, int digits, PowerForm form) {
  if (form == PowerForm::kAvx512 && !primi::kernelPathAvailable(primi::KernelPath::kAvx512)) {
    state.SkipWithError("no AVX-512 on this machine");
    return;
  }
  const std::string text = primeOfDigits(digits);
  auto w = std::make_unique<primi::WorkingNumbers>();
  primi::beginSetUpPass(*w, static_cast<int>(text.size()));
  primi::buildCandidate(*w, text);
  const primi::LimbKernels kernels = primi::selectLimbKernels(
      w->limbWidth,
      form == PowerForm::kAvx512 ? primi::KernelPath::kAvx512 : primi::KernelPath::kPortable);
  const int t = w->candidate.topIndex;
  for (auto _ : state) {
    // Clears words 0 to t + 1, so no iteration starts from the previous power's result. The
    // clearing is timed, but equally for every form.
    for (int i = 0; i <= t + 1; ++i) w->accumulator[i] = 0;
    if (form == PowerForm::kStraightforward) {
      primi::modularPower(*w, 1628839969);
    } else {
      primi::modularPowerFast(*w, 1628839969, kernels);
    }
    benchmark::DoNotOptimize(w->accumulator[0]);
  }
}

void listWithoutFilter(benchmark::State& state, int power, int wanted) {
  primi::bench::DiscardedConsole discarded;
  primi::Console& console = discarded.console;
  primi::LargeNumberSearch search(primi::SearchOptions{false});
  // Writes 10^power + 1: for power 99, a 1, then 98 zeros, then a 1.
  std::string start(static_cast<std::size_t>(power) + 1, '0');
  start.front() = '1';
  start.back() = '1';
  for (auto _ : state) {
    // The list is new in each iteration, while the search object is kept, so its working arrays
    // are cleared after each run, within the timing.
    primi::ListState list;
    list.startText = start;
    list.primesWanted = wanted;
    search.run(console, list);
    search.clearWorkingArrays();
  }
}

// The initializer registers the cases as a side effect, before main() runs them.
const bool kRegistered = [] {
  for (const int digits : {50, 100, 250}) {
    const std::string name = "power " + std::to_string(digits) + " digits/";
    benchmark::RegisterBenchmark((name + "straightforward").c_str(), power, digits,
                                 PowerForm::kStraightforward)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "portable kernels").c_str(), power, digits,
                                 PowerForm::kPortable)
        ->Unit(benchmark::kMicrosecond);
    // Registered on every machine; power() itself skips the case where the path is unavailable.
    benchmark::RegisterBenchmark((name + "avx512 kernels").c_str(), power, digits,
                                 PowerForm::kAvx512)
        ->Unit(benchmark::kMicrosecond);
  }
  // One iteration is one whole list of 50 primes, fixed so that the library does not repeat it to
  // fill its minimum time.
  benchmark::RegisterBenchmark("50 primes from 10^99 without the filter", listWithoutFilter, 99, 50)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("10 primes from 10^249 without the filter", listWithoutFilter, 249,
                               10)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  return true;
}();

}  // namespace
