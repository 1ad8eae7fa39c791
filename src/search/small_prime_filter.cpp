#include "search/small_prime_filter.hpp"

#include <cassert>

namespace primi {

SmallPrimeFilter::SmallPrimeFilter() {
  // Writes primes_[0..primeCount_-1]: the odd primes below kFilterPrimeBound,
  // by trial division by the odd primes found so far.
  for (std::uint32_t n = 3; n < kFilterPrimeBound; n += 2) {
    bool prime = true;
    for (int i = 0; i < primeCount_; ++i) {
      const std::uint32_t p = primes_[static_cast<std::size_t>(i)];
      if (p * p > n) break;
      if (n % p == 0) {
        prime = false;
        break;
      }
    }
    if (prime) primes_[static_cast<std::size_t>(primeCount_++)] = n;
  }
  assert(primeCount_ <= kFilterPrimeSlots);
}

int SmallPrimeFilter::primesFor(int digitCount) {
  // The bound that gave the shortest whole searches: a composite costs one
  // witness test, which grows with the digit count as the filter's step cost
  // does not. 3 to 1021 (171 primes) at 13 digits, all 6541 primes from 60.
  if (digitCount < 20) return 171;
  if (digitCount < 60) return 1900;
  return 6541;
}

void SmallPrimeFilter::start(const LimbNumber& x, int top, double base, int primesUsed) {
  // Reads x[0..top]; writes residues_[0..primesUsed-1] = x mod primes_[i].
  assert(primesUsed >= 1 && primesUsed <= primeCount_ && top >= 0);
  const auto b = static_cast<std::uint64_t>(base);
  for (int i = 0; i < primesUsed; ++i) {
    const std::uint64_t p = primes_[static_cast<std::size_t>(i)];
    const std::uint64_t bModP = b % p;
    std::uint64_t r = 0;
    for (int k = top; k >= 0; --k) r = (r * bModP + static_cast<std::uint64_t>(x[k])) % p;
    residues_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(r);
  }
  primesUsed_ = primesUsed;
}

void SmallPrimeFilter::advance(std::uint32_t delta) {
  // Writes residues_[0..primesUsed_-1] = (residue + delta) mod primes_[i]. A
  // residue below 3 plus 4 can reach 6: modulo 3 that takes two subtractions.
  assert(delta == 2 || delta == 4);
  for (int i = 0; i < primesUsed_; ++i) {
    const std::uint32_t p = primes_[static_cast<std::size_t>(i)];
    std::uint32_t r = residues_[static_cast<std::size_t>(i)] + delta;
    r = r >= p ? r - p : r;
    r = r >= p ? r - p : r;
    residues_[static_cast<std::size_t>(i)] = r;
  }
}

bool SmallPrimeFilter::hasSmallFactor() const {
  // Reads residues_[0..primesUsed_-1].
  std::uint32_t zeros = 0;
  for (int i = 0; i < primesUsed_; ++i) zeros |= residues_[static_cast<std::size_t>(i)] == 0;
  return zeros != 0;
}

}  // namespace primi
