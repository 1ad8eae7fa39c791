// The large-number search beside GMP: one witness test at several sizes, and
// whole lists of primes through the program's own search code. Each case runs
// once through primi and once through GMP; the ratio of the two times is
// printed after the table.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bignum/working_numbers.hpp"
#include "dialogue/console.hpp"
#include "dialogue/list_state.hpp"
#include "search/driver.hpp"
#include "search/sprp_test.hpp"
#include "small/trial_division.hpp"
#include "discarded_console.hpp"

namespace {

using primi::Console;

using primi::bench::DiscardedConsole;

class Mpz {
 public:
  Mpz() { mpz_init(v_); }
  explicit Mpz(const std::string& text) { mpz_init_set_str(v_, text.c_str(), 10); }
  ~Mpz() { mpz_clear(v_); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  mpz_ptr get() { return v_; }

  std::string text() const {
    std::string s(mpz_sizeinbase(v_, 10) + 2, '\0');
    mpz_get_str(s.data(), 10, v_);
    s.resize(s.find('\0'));
    return s;
  }

 private:
  mpz_t v_;
};

// The first prime from 7 * 10^(digits - 1) + 1 on: a fixed candidate of
// `digits` digits.
std::string primeOfDigits(int digits) {
  Mpz n;
  mpz_ui_pow_ui(n.get(), 10, static_cast<unsigned long>(digits - 1));
  mpz_mul_ui(n.get(), n.get(), 7);
  mpz_nextprime(n.get(), n.get());
  return n.text();
}

constexpr double kWitness = 1628839969;

void witnessTestPrimi(benchmark::State& state, int digits) {
  const std::string text = primeOfDigits(digits);
  auto w = std::make_unique<primi::WorkingNumbers>();
  primi::beginSetUpPass(*w, static_cast<int>(text.size()));
  primi::buildCandidate(*w, text);
  const int t = w->candidate.topIndex;
  for (auto _ : state) {
    for (int i = 0; i <= t + 1; ++i) w->accumulator[i] = 0;
    benchmark::DoNotOptimize(primi::passesWitnessTest(*w, kWitness));
  }
  state.counters["s"] = w->twoExponent;
}

// The same witness test in GMP: mpz_powm for a^d, then the s squarings until
// one gives p - 1.
void witnessTestGmp(benchmark::State& state, int digits) {
  Mpz p(primeOfDigits(digits));
  Mpz pLess1;
  Mpz d;
  Mpz a;
  Mpz x;
  mpz_sub_ui(pLess1.get(), p.get(), 1);
  const unsigned long s = mpz_scan1(pLess1.get(), 0);
  mpz_fdiv_q_2exp(d.get(), pLess1.get(), s);
  mpz_set_ui(a.get(), static_cast<unsigned long>(kWitness));
  for (auto _ : state) {
    mpz_powm(x.get(), a.get(), d.get(), p.get());
    bool passed = mpz_cmp_ui(x.get(), 1) == 0 || mpz_cmp(x.get(), pLess1.get()) == 0;
    for (unsigned long k = 1; k <= s && !passed; ++k) {
      mpz_mul(x.get(), x.get(), x.get());
      mpz_mod(x.get(), x.get(), p.get());
      passed = mpz_cmp(x.get(), pLess1.get()) == 0;
    }
    benchmark::DoNotOptimize(passed);
  }
  state.counters["s"] = static_cast<double>(s);
}

// A list as the dialogue hands it over: the start text with its last digit
// made odd.
void largeListPrimi(benchmark::State& state, std::string start, int wanted) {
  DiscardedConsole c;
  primi::LargeNumberSearch search;
  for (auto _ : state) {
    primi::ListState list;
    list.startText = start;
    list.primesWanted = wanted;
    search.run(c.console, list);
    search.clearWorkingArrays();
    benchmark::DoNotOptimize(list.startText.data());
  }
}

void smallListPrimi(benchmark::State& state, double start, int wanted) {
  DiscardedConsole c;
  for (auto _ : state) {
    primi::ListState list;
    list.startValue = start;
    list.primesWanted = wanted;
    primi::trialDivisionSearch(c.console, list, primi::readCpuFeatures());
    benchmark::DoNotOptimize(list.primesFound);
  }
}

// The same list by mpz_nextprime from the number below the start.
void listGmp(benchmark::State& state, std::string start, int wanted) {
  Mpz n;
  for (auto _ : state) {
    mpz_set_str(n.get(), start.c_str(), 10);
    mpz_sub_ui(n.get(), n.get(), 1);
    for (int i = 0; i < wanted; ++i) mpz_nextprime(n.get(), n.get());
    benchmark::DoNotOptimize(n.get());
  }
}

// 10^k + 1, the start the dialogue makes of 10^k.
std::string tenPowerPlusOne(int k) {
  std::string text(static_cast<std::size_t>(k) + 1, '0');
  text.front() = '1';
  text.back() = '1';
  return text;
}

// Collects the time per iteration of every run, so that each primi case can
// be set beside its GMP case once the table is printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0) {
        // The registered name, without the "/iterations:1" of a case run once.
        seconds_[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatios(const std::vector<std::string>& cases) const {
    std::printf("\n%-34s %14s %14s %10s\n", "case", "primi (s)", "GMP (s)", "primi/GMP");
    for (const std::string& name : cases) {
      const auto ours = seconds_.find(name + "/primi");
      const auto theirs = seconds_.find(name + "/gmp");
      if (ours == seconds_.end() || theirs == seconds_.end()) continue;
      std::printf("%-34s %14.6g %14.6g %10.1f\n", name.c_str(), ours->second, theirs->second,
                  ours->second / theirs->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> cases;
  for (int digits : {13, 50, 100, 180, 250}) {
    const std::string name = "witness test " + std::to_string(digits) + " digits";
    cases.push_back(name);
    benchmark::RegisterBenchmark((name + "/primi").c_str(), witnessTestPrimi, digits)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/gmp").c_str(), witnessTestGmp, digits)
        ->Unit(benchmark::kMicrosecond);
  }

  cases.push_back("1000 primes from 999999999999");
  benchmark::RegisterBenchmark((cases.back() + "/primi").c_str(), smallListPrimi, 999999999999.0,
                               1000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((cases.back() + "/gmp").c_str(), listGmp, "999999999999", 1000)
      ->Unit(benchmark::kMillisecond);

  struct LargeList {
    int power;
    int wanted;
    int iterations;  // 0: as many as Google Benchmark takes
  };
  for (LargeList list : {LargeList{12, 1000, 0}, LargeList{49, 100, 1}, LargeList{99, 50, 1},
                         LargeList{249, 10, 1}}) {
    const std::string name =
        std::to_string(list.wanted) + " primes from 10^" + std::to_string(list.power);
    cases.push_back(name);
    const std::string start = tenPowerPlusOne(list.power);
    auto* ours =
        benchmark::RegisterBenchmark((name + "/primi").c_str(), largeListPrimi, start, list.wanted);
    auto* theirs =
        benchmark::RegisterBenchmark((name + "/gmp").c_str(), listGmp, start, list.wanted);
    ours->Unit(benchmark::kMillisecond);
    theirs->Unit(benchmark::kMillisecond);
    if (list.iterations > 0) ours->Iterations(list.iterations);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(cases);
  benchmark::Shutdown();
  return 0;
}
