// One witness test by the witness engine's scalar form beside the same test
// in GMP, at the digit counts of the list benchmarks.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bignum/halving.hpp"
#include "bignum/limb_number.hpp"
#include "bignum/witness_engine.hpp"
#include "bignum/working_numbers.hpp"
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

// The binary candidate from the limbs of base 10^k, as the search makes it
// once per candidate.
void scalarSetUp(benchmark::State& state, int digits) {
  mpz_t p;
  mpz_init(p);
  primi::bench::primeOfDigits(p, digits);
  std::string text(mpz_sizeinbase(p, 10) + 2, '\0');
  mpz_get_str(text.data(), 10, p);
  text.resize(text.find('\0'));
  mpz_clear(p);
  auto w = std::make_unique<primi::WorkingNumbers>();
  w->limbWidth = primi::chooseLimbWidth(static_cast<int>(text.size()));
  w->limbBase = primi::limbBaseFor(w->limbWidth);
  const int t = primi::limbsFromText(text, w->limbWidth, w->candidate, w->chunkText);
  for (int i = t; i >= 1; --i) w->oddPart[i] = w->candidate[i];
  w->oddPart[0] = w->candidate[0] - 1;
  primi::splitTwoPower(*w, std::strtod(text.c_str(), nullptr));
  const primi::WitnessEngine engine = scalarEngine();
  BinaryCandidate c;
  for (auto _ : state) {
    engine.prepare(*w, c);
    benchmark::DoNotOptimize(c);
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const int digits : {13, 50, 100, 180, 250}) {
    const std::string name = "scalar witness test " + std::to_string(digits) + " digits";
    benchmark::RegisterBenchmark((name + "/primi").c_str(), scalarWitnessTest, digits)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/gmp").c_str(), primi::bench::witnessTestGmp, digits)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const int digits : {13, 50, 100, 180, 250}) {
    benchmark::RegisterBenchmark(("scalar set-up " + std::to_string(digits) + " digits").c_str(),
                                 scalarSetUp, digits)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
