// Whether an odd candidate of the trial-division search has an odd divisor
// from 3 to floor(sqrt(x)): the straightforward form, which tries every odd
// number, and the fast form, which tries the odd primes of a table built once
// (the smallest such divisor is always a prime) and the odd numbers beyond the
// table, with the same verdict for every candidate below 2^53.
#pragma once

#include <array>
#include <cstdint>

#include "bignum/limb_kernels.hpp"

namespace primi {

// The table holds the odd primes below this bound: enough for every candidate
// below 2^40 (above 10^12), and a head start for larger ones.
inline constexpr std::uint32_t kPrimeTableBound = 1u << 20;
// The 82024 odd primes below 2^20, then room for a block of 8 that stops every
// scan.
inline constexpr int kPrimeTableSlots = 82024 + 8;

struct OddPrimeTable {
  // Builds the table by a segmented sieve of the odd numbers.
  OddPrimeTable();

  // prime[0..count-1]: 3, 5, 7, ...; the slots after them hold a value above
  // every divisor limit, with inverse 0.
  // On cache lines, as the vector lanes read them.
  alignas(64) std::array<double, kPrimeTableSlots> prime{};
  alignas(64) std::array<double, kPrimeTableSlots> inverse{};  // 1 / prime, rounded
  int count = 0;
};

// The table, built on first use and never changed after.
const OddPrimeTable& oddPrimeTable();

// The straightforward form: x / d for d = 3, 5, 7, ... up to floor(sqrt(x)).
bool hasOddDivisor(double x);

// The same verdict from the table on the given path (x odd, 3 <= x < 2^53).
bool hasOddDivisorFast(double x, const OddPrimeTable& table, KernelPath path);

}  // namespace primi
