// The GMP side of the witness-test benchmarks: a fixed prime of a given digit
// count and one strong test of it in GMP (tests/support's GmpStrongTest:
// mpz_powm for a^d and then the squarings until one gives p - 1).
#pragma once

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>
#include <string>

#include "support/mpz.hpp"

namespace primi::bench {

// The witness every witness-test benchmark uses: ten digits, as a drawn
// witness usually has.
inline constexpr std::uint64_t kBenchWitness = 1628839969;

// The first prime from 7 * 10^(digits - 1) on, into p (initialised).
inline void primeOfDigits(mpz_ptr p, int digits) {
  mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(digits - 1));
  mpz_mul_ui(p, p, 7);
  mpz_nextprime(p, p);
}

inline void witnessTestGmp(benchmark::State& state, int digits) {
  testing::Mpz p;
  primeOfDigits(p, digits);
  const testing::Mpz a = testing::fromWord(kBenchWitness);
  testing::GmpStrongTest test(p);
  for (auto _ : state) {
    const bool passed = test.passes(a);
    benchmark::DoNotOptimize(passed);
  }
  state.counters["s"] = static_cast<double>(test.s());
}

}  // namespace primi::bench
