// One witness test by the witness engine's scalar form beside the same test
// in GMP, at the digit counts of the list benchmarks; and the vector forms,
// timed per witness (one call's time over its count of bases).
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <array>
#include <chrono>
#include <string>

#include "engine/witness_engine.hpp"
#include "engine/witness_vector.hpp"
#include "gmp_witness.hpp"
#include "platform/cpu_features.hpp"

namespace {

using primi::BinaryCandidate;

// The engine as the program makes it, without the vector forms.
primi::WitnessEngine scalarEngine() {
  primi::CpuFeatures cpu = primi::readCpuFeatures();
  cpu.avx512 = false;
  cpu.avx512ifma = false;
  return primi::WitnessEngine(cpu);
}

// The prime of primeOfDigits, or the `later`-th prime after it.
BinaryCandidate candidateOfDigits(int digits, int later = 0) {
  mpz_t p;
  mpz_init(p);
  primi::bench::primeOfDigits(p, digits);
  for (int i = 0; i < later; ++i) mpz_nextprime(p, p);
  BinaryCandidate c;
  c.words = static_cast<int>((mpz_sizeinbase(p, 2) + 63) / 64);
  mpz_export(c.p.data(), nullptr, -1, sizeof(std::uint64_t), 0, 0, p);
  mpz_clear(p);
  primi::completeBinaryCandidate(c);
  return c;
}

void scalarWitnessTest(benchmark::State& state, int digits) {
  const BinaryCandidate c = candidateOfDigits(digits);
  const primi::WitnessEngine engine = scalarEngine();
  for (auto _ : state) benchmark::DoNotOptimize(engine.passes(c, primi::bench::kBenchWitness));
  state.counters["s"] = c.s;
}

// Runs `call` once per iteration and counts its time over `witnesses`.
template <class Call>
void timePerWitness(benchmark::State& state, int witnesses, Call call) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(call());
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(spent.count() / witnesses);
  }
}

// The same candidate in every lane: the 24 bases of witnesses 2 to 25 of a
// prime, three vectors of eight, as the search runs them.
void vectorWitnessTest(benchmark::State& state, int digits) {
  if (!primi::readCpuFeatures().avx512ifma) {
    state.SkipWithError("no AVX-512 IFMA here");
    return;
  }
  const BinaryCandidate c = candidateOfDigits(digits);
  std::array<std::uint64_t, primi::kMaxVectorBases> bases{};
  for (std::size_t i = 0; i < bases.size(); ++i) bases[i] = primi::bench::kBenchWitness + 2 * i;
  timePerWitness(state, primi::kMaxVectorBases, [&] {
    return primi::vectorPassMask(c.vector, bases.data(), primi::kMaxVectorBases);
  });
  state.counters["limbs"] = c.vector.limbs;
}

// Witnesses 2 to 25 of a batch of primes, as the search runs them: two
// candidates side by side up to 3 limbs, one after the other above.
void vectorBatchWitnessTest(benchmark::State& state, int digits) {
  if (!primi::readCpuFeatures().avx512ifma) {
    state.SkipWithError("no AVX-512 IFMA here");
    return;
  }
  std::array<BinaryCandidate, primi::kEngineLanes> c;
  std::array<const primi::VectorCandidate*, primi::kEngineLanes> lanes{};
  std::array<std::uint64_t, primi::kMaxVectorBases> bases{};
  std::array<const std::uint64_t*, primi::kEngineLanes> laneBases{};
  for (std::size_t i = 0; i < bases.size(); ++i) bases[i] = primi::bench::kBenchWitness + 2 * i;
  for (std::size_t i = 0; i < c.size(); ++i) {
    c[i] = candidateOfDigits(digits, static_cast<int>(i));
    lanes[i] = &c[i].vector;
    laneBases[i] = bases.data();
  }
  timePerWitness(state, primi::kEngineLanes * primi::kMaxVectorBases, [&] {
    return primi::vectorAllPassEach(lanes.data(), laneBases.data(), primi::kEngineLanes);
  });
}

// A different candidate in each lane: the first witnesses of a batch of
// primes, as many as the search sets up together.
void vectorLaneWitnessTest(benchmark::State& state, int digits) {
  if (!primi::readCpuFeatures().avx512ifma) {
    state.SkipWithError("no AVX-512 IFMA here");
    return;
  }
  std::array<BinaryCandidate, primi::kEngineLanes> c;
  std::array<const primi::VectorCandidate*, primi::kEngineLanes> lanes{};
  std::array<std::uint64_t, primi::kEngineLanes> bases{};
  for (std::size_t i = 0; i < c.size(); ++i) {
    c[i] = candidateOfDigits(digits, static_cast<int>(i));
    lanes[i] = &c[i].vector;
    bases[i] = primi::bench::kBenchWitness + 2 * i;
  }
  timePerWitness(state, primi::kEngineLanes, [&] {
    return primi::vectorPassEach(lanes.data(), bases.data(), primi::kEngineLanes);
  });
}

// The binary candidate's constants from its words, as the search makes them
// once per candidate that reaches the witness tests.
void scalarSetUp(benchmark::State& state, int digits) {
  BinaryCandidate c = candidateOfDigits(digits);
  const primi::WitnessEngine engine = scalarEngine();
  for (auto _ : state) {
    engine.complete(c);
    benchmark::DoNotOptimize(c);
  }
}

// Each witness case and its GMP case run in this many rounds, one beside the
// other; the table keeps the best time of each side.
constexpr int kWitnessRounds = 3;

[[maybe_unused]] const bool kRegistered = [] {
  for (int round = 0; round < kWitnessRounds; ++round) {
    for (const int digits : {13, 50, 100, 180, 250}) {
      const std::string name = "scalar witness test " + std::to_string(digits) + " digits";
      benchmark::RegisterBenchmark((name + "/primi").c_str(), scalarWitnessTest, digits)
          ->MinTime(0.2)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((name + "/gmp").c_str(), primi::bench::witnessTestGmp, digits)
          ->MinTime(0.2)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  for (int round = 0; round < kWitnessRounds; ++round) {
    for (const int digits : {13, 50, 100, 180, 250}) {
      for (const int form : {0, 1, 2}) {
        const char* const kinds[] = {"vector witness test ", "vector batch witness test ",
                                     "vector lane witness test "};
        void (*const tests[])(benchmark::State&, int) = {vectorWitnessTest, vectorBatchWitnessTest,
                                                         vectorLaneWitnessTest};
        // The time is counted per witness: the batch's 384 would take 16
        // times as long as the other rows to count up to the same time.
        const double minTime = form == 1 ? 0.2 / 16 : 0.2;
        const std::string name = std::string(kinds[form]) + std::to_string(digits) + " digits";
        benchmark::RegisterBenchmark((name + "/primi").c_str(), tests[form], digits)
            ->UseManualTime()
            ->MinTime(minTime)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/gmp").c_str(), primi::bench::witnessTestGmp, digits)
            ->MinTime(0.2)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
  for (const int digits : {13, 50, 100, 180, 250}) {
    benchmark::RegisterBenchmark(("scalar set-up " + std::to_string(digits) + " digits").c_str(),
                                 scalarSetUp, digits)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
