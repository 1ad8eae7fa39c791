// The odd primes below 2^20 in a table of doubles, built once, which the
// small-prime filter of the large-number search takes its primes from.
#pragma once

#include <array>
#include <cstdint>

namespace primi {

inline constexpr std::uint32_t kPrimeTableBound = 1u << 20;
// The 82024 odd primes below 2^20, and room for a block of 8.
inline constexpr int kPrimeTableSlots = 82024 + 8;

struct OddPrimeTable {
  // Builds the table by a segmented sieve of the odd numbers.
  OddPrimeTable();

  // prime[0..count-1]: 3, 5, 7, ...; the slots after them hold 0.
  alignas(64) std::array<double, kPrimeTableSlots> prime{};
  int count = 0;
};

// The table, built on first use and never changed after.
const OddPrimeTable& oddPrimeTable();

}  // namespace primi
