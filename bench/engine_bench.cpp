// One witness test by the witness engine's scalar form beside the same test
// in GMP, at the digit counts of the list benchmarks.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <string>

#include "bignum/witness_engine.hpp"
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

BinaryCandidate candidateOfDigits(int digits) {
  mpz_t p;
  mpz_init(p);
  primi::bench::primeOfDigits(p, digits);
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

[[maybe_unused]] const bool kRegistered = [] {
  for (const int digits : {13, 50, 100, 180, 250}) {
    const std::string name = "scalar witness test " + std::to_string(digits) + " digits";
    benchmark::RegisterBenchmark((name + "/primi").c_str(), scalarWitnessTest, digits)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/gmp").c_str(), primi::bench::witnessTestGmp, digits)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
