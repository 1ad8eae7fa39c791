// The GMP side of the witness-test benchmarks: a fixed prime of a given digit
// count and one strong test of it in GMP, mpz_powm for a^d and then the
// squarings until one gives p - 1.
#pragma once

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>
#include <string>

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
  mpz_t p, pLess1, d, a, x;
  mpz_inits(p, pLess1, d, a, x, nullptr);
  primeOfDigits(p, digits);
  mpz_sub_ui(pLess1, p, 1);
  const unsigned long s = mpz_scan1(pLess1, 0);
  mpz_fdiv_q_2exp(d, pLess1, s);
  mpz_set_ui(a, static_cast<unsigned long>(kBenchWitness));
  for (auto _ : state) {
    mpz_powm(x, a, d, p);
    bool passed = mpz_cmp_ui(x, 1) == 0 || mpz_cmp(x, pLess1) == 0;
    for (unsigned long k = 1; k <= s && !passed; ++k) {
      mpz_mul(x, x, x);
      mpz_mod(x, x, p);
      passed = mpz_cmp(x, pLess1) == 0;
    }
    benchmark::DoNotOptimize(passed);
  }
  state.counters["s"] = static_cast<double>(s);
  mpz_clears(p, pLess1, d, a, x, nullptr);
}

}  // namespace primi::bench
