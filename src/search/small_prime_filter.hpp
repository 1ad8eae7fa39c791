// Candidates with a small odd prime factor, recognised before the witness
// tests. The residues of the candidate modulo the odd primes of the table of
// small/odd_divisors.hpp (all odd primes below 2^20) are kept from one step to
// the next, so a step costs one addition per prime.
//
// Every candidate has 13 digits or more, far above every prime of the table,
// so a candidate that one of them divides is composite.
#pragma once

#include <array>
#include <cstdint>

#include "bignum/limb_kernels.hpp"
#include "bignum/limb_number.hpp"
#include "small/odd_divisors.hpp"

namespace primi {

class SmallPrimeFilter {
 public:
  // Takes the primes from the table, which is built on first use; advances
  // the residues on the given kernel path.
  explicit SmallPrimeFilter(KernelPath path = bestKernelPath());

  // The number of primes, from 3 on, whose residues are kept for a candidate of
  // `digitCount` digits: the bound below which one prime more saves more
  // witness tests than its residue costs at that size.
  static int primesFor(int digitCount);

  // Reads x[0..top] at base B; sets the residues modulo the first `primesUsed`
  // primes of the table.
  void start(const LimbNumber& x, int top, double base, int primesUsed);

  // Adds delta (2 or 4, as a step of the candidate does) to every residue.
  void advance(std::uint32_t delta);

  // Whether one of the primes in use divides the number.
  bool hasSmallFactor() const { return smallFactor_; }

  int primeCount() const { return table_.count; }
  std::uint32_t prime(int i) const { return primes_[static_cast<std::size_t>(i)]; }
  std::uint32_t residue(int i) const { return residues_[static_cast<std::size_t>(i)]; }

 private:
  const OddPrimeTable& table_;
  KernelPath path_;
  // The primes and residues as 32-bit words, on cache lines as the vector
  // lanes read them.
  alignas(64) std::array<std::uint32_t, kPrimeTableSlots> primes_{};
  alignas(64) std::array<std::uint32_t, kPrimeTableSlots> residues_{};
  int primesUsed_ = 0;
  bool smallFactor_ = false;
};

}  // namespace primi
