#include "support/gmp_primes.hpp"

#include <gmp.h>

namespace primi::testing {

namespace {

// An mpz_t holding a 64-bit number, cleared on the way out.
struct Word {
  explicit Word(std::uint64_t n) { mpz_init_set_ui(z, static_cast<unsigned long>(n)); }
  ~Word() { mpz_clear(z); }
  Word(const Word&) = delete;
  Word& operator=(const Word&) = delete;
  mpz_t z;
};

}  // namespace

bool isPrimeByGmp(std::uint64_t n) {
  const Word w(n);
  return mpz_probab_prime_p(w.z, 40) > 0;
}

std::uint64_t nextPrimeByGmp(std::uint64_t n) {
  Word w(n);
  mpz_nextprime(w.z, w.z);
  return mpz_get_ui(w.z);
}

bool isStrongByGmp(std::uint64_t n, std::uint64_t base) {
  const Word modulus(n);
  const Word minusOne(n - 1);
  const auto s = mpz_scan1(minusOne.z, 0);
  Word d(n - 1);
  mpz_fdiv_q_2exp(d.z, d.z, s);
  Word x(base);
  mpz_powm(x.z, x.z, d.z, modulus.z);
  if (mpz_cmp_ui(x.z, 1) == 0 || mpz_cmp(x.z, minusOne.z) == 0) return true;
  for (unsigned long r = 1; r < s; ++r) {
    mpz_powm_ui(x.z, x.z, 2, modulus.z);
    if (mpz_cmp(x.z, minusOne.z) == 0) return true;
  }
  return false;
}

}  // namespace primi::testing
