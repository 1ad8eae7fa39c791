// The odd primes below 2^18 in a table the compiler works out: the filter of
// the large-number search takes its primes from it, and the wheel sieve its
// first sieving primes.
#pragma once

#include <array>
#include <cstdint>

namespace primi {

// The table holds every odd prime below this bound.
inline constexpr std::uint32_t kOddPrimeTableBound = 1u << 18;
// How many there are: pi(2^18) = 23000, less the prime 2.
inline constexpr int kOddPrimeTableCount = 22999;

// kOddPrimes[0..kOddPrimeTableCount-1]: 3, 5, 7, ..., 262139, ascending.
extern const std::array<std::uint32_t, kOddPrimeTableCount> kOddPrimes;

}  // namespace primi
