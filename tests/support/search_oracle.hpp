// GMP as the independent oracle of the search tests: the verdict of one
// witness test, successive primes, and numbers near powers of two and ten.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/gmp_limbs.hpp"

namespace primi::testing {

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

// The verdict of one witness test on an odd p > 2 (GmpStrongTest).
inline bool witnessPasses(const Mpz& p, std::uint64_t a) {
  return strongTestByGmp(p, fromWord(a));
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
