// Candidates with a small odd prime factor, recognised before the witness
// tests. The residues of the candidate modulo every prime of the table are kept
// from one step to the next, so a step costs one addition per prime.
//
// Every candidate has 13 digits or more, far above every prime of the table,
// so a candidate that one of them divides is composite.
#pragma once

#include <array>
#include <cstdint>

#include "bignum/limb_number.hpp"

namespace primi {

// The odd primes below this bound make the table.
inline constexpr std::uint32_t kFilterPrimeBound = 1u << 16;
inline constexpr int kFilterPrimeSlots = 6544;  // room for the 6541 odd primes below 2^16

class SmallPrimeFilter {
 public:
  // Builds the table of odd primes below kFilterPrimeBound.
  SmallPrimeFilter();

  // The number of primes of the table whose residues are kept for a candidate
  // of `digitCount` digits: the primes below the bound measured for that size.
  static int primesFor(int digitCount);

  // Reads x[0..top] at base B; sets the residues modulo the first `primesUsed`
  // primes of the table.
  void start(const LimbNumber& x, int top, double base, int primesUsed);

  // Adds delta (2 or 4, as a step of the candidate does) to every residue.
  void advance(std::uint32_t delta);

  // Whether one of the primes in use divides the number.
  bool hasSmallFactor() const;

  int primeCount() const { return primeCount_; }
  std::uint32_t prime(int i) const { return primes_[static_cast<std::size_t>(i)]; }
  std::uint32_t residue(int i) const { return residues_[static_cast<std::size_t>(i)]; }

 private:
  std::array<std::uint32_t, kFilterPrimeSlots> primes_{};
  std::array<std::uint32_t, kFilterPrimeSlots> residues_{};
  int primeCount_ = 0;
  int primesUsed_ = 0;
};

}  // namespace primi
