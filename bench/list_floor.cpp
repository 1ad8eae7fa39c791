// The floor of a list's witness tests: the time the multiply-adds of every
// witness test the list needs would take at 16 lane multiply-adds a cycle
// (two 512-bit vectors of eight 52-bit multiply-adds each), at the clock this
// machine runs at.
//
//   list_floor FIRST COUNT
//
// FIRST is the first candidate the program tests (13 digits or more) and COUNT
// the primes wanted. The list's candidates are FIRST and then the odd numbers
// not ending in 5, up to the COUNT-th prime, which GMP finds. A candidate with
// an odd prime factor below the bound of the small-prime filter's table needs
// no test (whatever part of the table a list uses); a composite needs one (its
// first witness fails), a prime 25. One test is the power a^d, d the odd part of p - 1 of
// dBits bits, in Montgomery products of L = ceil((bits(p) + 2) / 52) limbs:
// dBits - 1 squarings and the products of the best sliding window (2^(w-1)
// for the table, dBits / (w + 1) for the windows); one product is 2 L^2
// multiply-adds for the low and high halves of the product and 2 L^2 + L for
// the reduction (L quotient limbs, then their products by p). The squarings
// after the power are left out.
//
// The clock comes from a chain of dependent additions, one a cycle.
//
// Prints: the seconds of the floor, the count of tests and the clock in GHz.
#include <gmp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "search/small_prime_filter.hpp"

namespace {

// The cycles a second of a chain of dependent additions, the best of a few
// tries (another process may take the core for a moment).
double clockHertz() {
  double best = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    constexpr long kLoops = 1'000'000;
    std::uint64_t x = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < kLoops; ++i) {
      // 100 additions, each waiting on the one before.
      asm volatile(
          ".rept 100\n\t"
          "add $1, %0\n\t"
          ".endr"
          : "+r"(x));
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const double hertz = static_cast<double>(kLoops) * 100 / seconds.count();
    if (hertz > best) best = hertz;
  }
  return best;
}

// The odd primes from 3 on, `count` of them, by a sieve of Eratosthenes.
std::vector<std::uint32_t> oddPrimes(int count) {
  std::vector<std::uint32_t> primes;
  std::uint32_t limit = 1 << 16;
  for (;;) {
    std::vector<bool> composite(limit, false);
    primes.clear();
    for (std::uint32_t n = 3; n < limit && static_cast<int>(primes.size()) < count; n += 2) {
      if (composite[n]) continue;
      primes.push_back(n);
      for (std::uint64_t m = std::uint64_t{n} * n; m < limit; m += 2 * n) composite[m] = true;
    }
    if (static_cast<int>(primes.size()) == count) return primes;
    limit *= 2;
  }
}

// Multiply-adds of one test of a candidate p.
double testMultiplyAdds(const mpz_t p) {
  const auto bits = static_cast<long>(mpz_sizeinbase(p, 2));
  const long limbs = (bits + 2 + 51) / 52;
  mpz_t d;
  mpz_init(d);
  mpz_sub_ui(d, p, 1);
  mpz_fdiv_q_2exp(d, d, mpz_scan1(d, 0));
  const auto dBits = static_cast<long>(mpz_sizeinbase(d, 2));
  mpz_clear(d);
  long windowProducts = dBits;
  for (long w = 1; w <= 8; ++w) {
    const long cost = (1L << (w - 1)) + dBits / (w + 1);
    if (cost < windowProducts) windowProducts = cost;
  }
  const long products = dBits - 1 + windowProducts;
  return static_cast<double>(products) * static_cast<double>(4 * limbs * limbs + limbs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FIRST COUNT\n", argv[0]);
    return 2;
  }
  mpz_t n;
  if (mpz_init_set_str(n, argv[1], 10) != 0) return 2;
  const long wanted = std::strtol(argv[2], nullptr, 10);
  const std::vector<std::uint32_t> primes = oddPrimes(primi::kFilterPrimeCount);
  std::vector<std::uint32_t> residues(primes.size());
  for (std::size_t i = 0; i < primes.size(); ++i) {
    residues[i] = static_cast<std::uint32_t>(mpz_fdiv_ui(n, primes[i]));
  }
  double multiplyAdds = 0;
  long tests = 0;
  for (long found = 0; found < wanted;) {
    bool filtered = false;
    for (const std::uint32_t r : residues) filtered = filtered || r == 0;
    if (!filtered) {
      const bool prime = mpz_probab_prime_p(n, 30) != 0;
      const int count = prime ? 25 : 1;
      multiplyAdds += count * testMultiplyAdds(n);
      tests += count;
      if (prime) ++found;
    }
    if (found == wanted) break;
    unsigned long step = 2;
    if (mpz_fdiv_ui(n, 10) == 3) step = 4;
    mpz_add_ui(n, n, step);
    for (std::size_t i = 0; i < primes.size(); ++i) {
      residues[i] = static_cast<std::uint32_t>((residues[i] + step) % primes[i]);
    }
  }
  mpz_clear(n);
  const double hertz = clockHertz();
  std::printf("%.6f %ld %.2f\n", multiplyAdds / 16 / hertz, tests, hertz / 1e9);
  return 0;
}
