// The GMP side of the whole-process comparison: lists `count` primes from
// `first` upward by mpz_nextprime, one line each with its running count, as a
// small program of its own.
#include <gmp.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FIRST COUNT\n", argv[0]);
    return 2;
  }
  mpz_t n;
  if (mpz_init_set_str(n, argv[1], 10) != 0) {
    std::fprintf(stderr, "%s: not a number: %s\n", argv[0], argv[1]);
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  // mpz_nextprime gives the first prime above its argument: start below `first`.
  mpz_sub_ui(n, n, 1);
  // Room for a prime of 252 digits and its sign.
  char digits[256];
  for (long i = 1; i <= count; ++i) {
    mpz_nextprime(n, n);
    if (mpz_sizeinbase(n, 10) + 2 > sizeof digits) return 2;
    mpz_get_str(digits, 10, n);
    std::printf(" %ld )  p = %s\n", i, digits);
  }
  mpz_clear(n);
  return 0;
}
