// Whole lists of primes through the program's own search code beside GMP's
// mpz_nextprime over the same primes. Every case "<name>/primi" that has a
// case "<name>/gmp" beside it, from this file or any other that registers its
// cases, is set beside it after the table, in the order of registration, with
// the ratio of the two times from the one run; a case with a counter
// "numbers" gets its time per number.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "list/list_state.hpp"
#include "search/driver.hpp"
#include "small/small_search.hpp"
#include "support/fakes.hpp"

namespace {

using primi::testing::DiscardedConsole;

// A list as the dialogue hands it over: the start text with its last digit
// made odd.
void largeListPrimi(benchmark::State& state, std::string start, int wanted) {
  DiscardedConsole c;
  primi::SearchOptions options;
  options.cpu = primi::readCpuFeatures();
  primi::LargeNumberSearch search(options);
  primi::RandomSource random;
  for (auto _ : state) {
    primi::ListState list;
    list.startText = start;
    list.primesWanted = wanted;
    search.run(c.console, list, random);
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
  mpz_t n;
  mpz_init(n);
  for (auto _ : state) {
    mpz_set_str(n, start.c_str(), 10);
    mpz_sub_ui(n, n, 1);
    for (int i = 0; i < wanted; ++i) mpz_nextprime(n, n);
    benchmark::DoNotOptimize(n);
  }
  mpz_clear(n);
}

// 10^k + 1, the start the dialogue makes of 10^k.
std::string tenPowerPlusOne(int k) {
  std::string text(static_cast<std::size_t>(k) + 1, '0');
  text.front() = '1';
  text.back() = '1';
  return text;
}

// Collects the time per iteration of every run, so that each primi case can
// be set beside its GMP case once the table is printed. A case registered in
// several rounds, each beside its GMP case, keeps its best time: the speed of
// a shared machine drifts from one round to the next, and the best of each
// side is the nearest to the time of its code.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
      // The registered name and its arguments, without the "/iterations:1"
      // of a case run a fixed number of times.
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      const auto numbers = run.counters.find("numbers");
      if (numbers != run.counters.end() && numbers->second.value > 0) {
        const double ns = 1e9 * seconds / numbers->second.value;
        const auto [at, added] = perNumber_.emplace(name, ns);
        if (!added) at->second = std::min(at->second, ns);
      }
      const auto [at, added] = seconds_.emplace(name, seconds);
      if (added) {
        order_.push_back(name);
      } else {
        at->second = std::min(at->second, seconds);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatios() const {
    for (const auto& [name, ns] : perNumber_) {
      std::printf("\n%-44s %14.3f ns per number\n", name.c_str(), ns);
    }
    const std::string ours = "/primi";
    std::printf("\n%-44s %14s %14s %10s\n", "case", "primi (s)", "GMP (s)", "primi/GMP");
    for (const std::string& name : order_) {
      const std::size_t at = name.find(ours);
      if (at == std::string::npos) continue;
      const std::string gmp = name.substr(0, at) + "/gmp" + name.substr(at + ours.size());
      const auto theirs = seconds_.find(gmp);
      if (theirs == seconds_.end()) continue;
      const std::string label = name.substr(0, at) + name.substr(at + ours.size());
      const double mine = seconds_.at(name);
      std::printf("%-44s %14.6g %14.6g %10.2f\n", label.c_str(), mine, theirs->second,
                  mine / theirs->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, double> perNumber_;  // cases with a counter "numbers"
  std::vector<std::string> order_;           // names in the order their runs came
};

}  // namespace

int main(int argc, char** argv) {
  const std::string small = "1000 primes from 999999999999";
  benchmark::RegisterBenchmark((small + "/primi").c_str(), smallListPrimi, 999999999999.0, 1000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((small + "/gmp").c_str(), listGmp, "999999999999", 1000)
      ->Unit(benchmark::kMillisecond);

  struct LargeList {
    int power;
    int wanted;
  };
  for (LargeList list : {LargeList{49, 1}, LargeList{49, 10}, LargeList{12, 100},
                         LargeList{19, 100}, LargeList{12, 2000}, LargeList{49, 100},
                         LargeList{99, 50}, LargeList{179, 20}, LargeList{249, 10}}) {
    const std::string name =
        std::to_string(list.wanted) + " primes from 10^" + std::to_string(list.power);
    const std::string start = tenPowerPlusOne(list.power);
    benchmark::RegisterBenchmark((name + "/primi").c_str(), largeListPrimi, start, list.wanted)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/gmp").c_str(), listGmp, start, list.wanted)
        ->Unit(benchmark::kMillisecond);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
