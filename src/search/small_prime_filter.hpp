// Candidates with a small odd prime factor, recognised before the witness
// tests. The residues of the candidate modulo the odd primes below 2^20 are
// kept from one step to the next, so a step costs one addition per prime.
//
// Every candidate has 13 digits or more, far above every prime of the table,
// so a candidate that one of them divides is composite.
#pragma once

#include <array>
#include <cstdint>

#include "bignum/limb_number.hpp"
#include "platform/cpu_features.hpp"

namespace primi {

// The odd primes below this bound are the filter's table.
inline constexpr std::uint32_t kFilterPrimeBound = 1u << 20;
// How many there are: pi(2^20) = 82025, less the prime 2.
inline constexpr int kFilterPrimeCount = 82024;

class SmallPrimeFilter {
 public:
  // Sieves the table; advances the residues in 512-bit vectors where `cpu`
  // has them.
  explicit SmallPrimeFilter(const CpuFeatures& cpu);

  // The number of primes, from 3 on, whose residues are kept for a candidate of
  // `digitCount` digits: the bound below which one prime more saves more
  // witness tests than its residue costs at that size.
  static int primesFor(int digitCount);

  // Reads x[0..top] at base B (10^5, 10^6 or 10^7); writes residues[0..primesUsed-1]
  // = x mod prime(i).
  void start(const LimbNumber& x, int top, double base, int primesUsed);

  // Adds delta (2 or 4, as a step of the candidate does) to every residue in use.
  void advance(std::uint32_t delta);

  // Takes back steps that added `distance` in all: the residues of the number
  // `distance` below, and whether one of them is 0.
  void retreat(std::uint32_t distance);

  // Whether one of the primes in use divides the number.
  bool hasSmallFactor() const { return smallFactor_; }

  int primeCount() const { return kFilterPrimeCount; }
  std::uint32_t prime(int i) const { return primes_[static_cast<std::size_t>(i)]; }
  std::uint32_t residue(int i) const { return residues_[static_cast<std::size_t>(i)]; }

 private:
  bool vectors_;
  // The primes and residues as 32-bit words, on cache lines as the vector
  // lanes read them.
  alignas(64) std::array<std::uint32_t, kFilterPrimeCount> primes_{};
  alignas(64) std::array<std::uint32_t, kFilterPrimeCount> residues_{};
  int primesUsed_ = 0;
  bool smallFactor_ = false;
};

}  // namespace primi
