// GMP as the independent oracle for primes below 2^64: primality, the next
// prime and the strong-probable-prime test to one base, computed by GMP alone.
#pragma once

#include <cstdint>

namespace primi::testing {

bool isPrimeByGmp(std::uint64_t n);

// The first prime above n.
std::uint64_t nextPrimeByGmp(std::uint64_t n);

// Whether n (odd, n > 2) is a strong probable prime to `base` (GmpStrongTest).
bool isStrongByGmp(std::uint64_t n, std::uint64_t base);

}  // namespace primi::testing
