#include "primes/odd_primes.hpp"

namespace primi {

namespace {

// A sieve of Eratosthenes over the odd numbers, 2k + 1 at k, run by the
// compiler: in the program's read-only data a list reads the primes it uses,
// and nothing is sieved for them as it runs.
constexpr std::array<std::uint32_t, kOddPrimeTableCount> sieveOddPrimes() {
  constexpr std::uint32_t kOdd = kOddPrimeTableBound / 2;
  // Every entry written once, in order, before the marks: the compiler then
  // evaluates each mark as a store in place, and the table in two thirds of
  // the time it took from an array left to its initializer.
  bool composite[kOdd];
  for (std::uint32_t k = 0; k < kOdd; ++k) composite[k] = false;
  for (std::uint32_t k = 1; (2 * k + 1) * (2 * k + 1) < kOddPrimeTableBound; ++k) {
    if (composite[k]) continue;
    const std::uint32_t p = 2 * k + 1;
    for (std::uint32_t m = p * p / 2; m < kOdd; m += p) composite[m] = true;
  }
  std::array<std::uint32_t, kOddPrimeTableCount> table{};
  std::size_t count = 0;
  for (std::uint32_t k = 1; k < kOdd; ++k) {
    if (!composite[k]) table[count++] = 2 * k + 1;
  }
  return table;
}

}  // namespace

constexpr std::array<std::uint32_t, kOddPrimeTableCount> kOddPrimes = sieveOddPrimes();
static_assert(kOddPrimes.front() == 3 && kOddPrimes.back() == 262139);

}  // namespace primi
