#include "support/gmp_primes.hpp"

#include <gmp.h>

#include "support/mpz.hpp"

namespace primi::testing {

bool isPrimeByGmp(std::uint64_t n) {
  return mpz_probab_prime_p(fromWord(n).get(), 40) > 0;
}

std::uint64_t nextPrimeByGmp(std::uint64_t n) {
  Mpz w = fromWord(n);
  mpz_nextprime(w.get(), w.get());
  return mpz_get_ui(w.get());
}

bool isStrongByGmp(std::uint64_t n, std::uint64_t base) {
  return strongTestByGmp(fromWord(n), fromWord(base));
}

}  // namespace primi::testing
