// GMP as the independent oracle of the search tests: the verdict of one
// witness test, successive primes, and numbers near powers of two and ten.
#pragma once

#include <gmp.h>

#include <climits>
#include <string>
#include <vector>

#include "support/gmp_limbs.hpp"

namespace primi::testing {

// Witnesses go to GMP as unsigned long.
static_assert(sizeof(unsigned long) * CHAR_BIT == 64);

inline Mpz fromWord(unsigned long long value) {
  Mpz n;
  mpz_set_ui(n.get(), static_cast<unsigned long>(value));
  return n;
}

// base^k + c, for a small c of either sign.
inline Mpz powerPlus(unsigned long base, unsigned long k, long c) {
  Mpz n;
  mpz_ui_pow_ui(n.get(), base, k);
  if (c >= 0) {
    mpz_add_ui(n.get(), n.get(), static_cast<unsigned long>(c));
  } else {
    mpz_sub_ui(n.get(), n.get(), static_cast<unsigned long>(-c));
  }
  return n;
}

inline Mpz twoPowerPlus(unsigned long k, long c) {
  return powerPlus(2, k, c);
}
inline Mpz tenPowerPlus(unsigned long k, long c) {
  return powerPlus(10, k, c);
}

// The verdict of one witness test on an odd p > 2 with p - 1 = 2^s * d:
// passed when a is a multiple of p, when a^d is 1 or p - 1, or when one of the
// s squarings that follow gives p - 1. (The s-th square is a^(p - 1); for a
// prime it is never p - 1, for a composite it may be.)
inline bool witnessPasses(const Mpz& p, unsigned long long a) {
  const Mpz witness = fromWord(a);
  Mpz x;
  mpz_mod(x.get(), witness.get(), p.get());
  if (mpz_sgn(x.get()) == 0) return true;
  Mpz pLess1;
  mpz_sub_ui(pLess1.get(), p.get(), 1);
  const unsigned long s = mpz_scan1(pLess1.get(), 0);
  Mpz d;
  mpz_fdiv_q_2exp(d.get(), pLess1.get(), s);
  mpz_powm(x.get(), witness.get(), d.get(), p.get());
  if (mpz_cmp_ui(x.get(), 1) == 0 || mpz_cmp(x.get(), pLess1.get()) == 0) return true;
  for (unsigned long k = 1; k <= s; ++k) {
    mpz_powm_ui(x.get(), x.get(), 2, p.get());
    if (mpz_cmp(x.get(), pLess1.get()) == 0) return true;
  }
  return false;
}

// The `count` successive primes from `start` on, `start` included.
inline std::vector<std::string> successivePrimes(const Mpz& start, int count) {
  std::vector<std::string> primes;
  Mpz n = start;
  mpz_sub_ui(n.get(), n.get(), 1);
  for (int i = 0; i < count; ++i) {
    mpz_nextprime(n.get(), n.get());
    primes.push_back(n.text());
  }
  return primes;
}

}  // namespace primi::testing
