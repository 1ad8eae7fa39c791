// Primality of odd numbers below 2^53 by strong-probable-prime tests to the
// first prime bases, in 64-bit Montgomery arithmetic. The number of bases
// grows with the number so that no composite passes all of them; the bounds
// are the smallest strong pseudoprimes to the first k prime bases:
//
//   k = 1 to 4: 2047, 1373653, 25326001 and 3215031751 (C. Pomerance,
//     J. L. Selfridge and S. S. Wagstaff, "The pseudoprimes to 25 * 10^9",
//     Math. Comp. 35 (1980), 1003-1026);
//   k = 5 to 8: 2152302898747, 3474749660383 and 341550071728321 for both 7
//     and 8 (G. Jaeschke, "On strong pseudoprimes to several bases",
//     Math. Comp. 61 (1993), 915-926);
//   k = 9: 3825123056546413051, far above 2^53 (Y. Jiang and Y. Deng,
//     "Strong pseudoprimes to the first eight prime bases", Math. Comp. 83
//     (2014), 2915-2924, who show that no smaller number is one to the bases
//     2 to 23).
//
// Below the k-th bound an odd number above the k-th prime passes the tests to
// the first k prime bases exactly when it is prime: the verdict is the one of
// trial division by every odd number up to the square root.
#pragma once

#include <cstdint>

namespace primi {

// The largest base: the tests need n above it (a base divisible by n passes
// nothing).
inline constexpr std::uint64_t kLargestStrongBase = 23;

// The number of first prime bases (2, 3, 5, ...) that decide n; n < 2^53.
int strongBaseCount(std::uint64_t n);

// Whether n (odd, kLargestStrongBase < n < 2^53) is prime: the tests to the
// first strongBaseCount(n) prime bases, 2 first, the rest side by side. n is a
// strong probable prime to a base when, with n - 1 = d * 2^s, d odd, base^d = 1
// or base^(d * 2^r) = n - 1 for some r < s, modulo n.
bool isPrimeByStrongBases(std::uint64_t n);

// From here on the test to base 2 and the strong Lucas test
// (engine/word_primality.hpp), which no composite below 2^64 passes both of,
// take less time for a prime than the tests to the first prime bases: below
// it two bases decide, from it three to nine would. (A composite costs either
// way the test to base 2, which nearly all of them fail.)
inline constexpr std::uint64_t kLucasFrom = 1373653;

// Whether n (odd, kLargestStrongBase < n < 2^53) is prime, by the cheaper of
// the two for its size.
bool isPrimeByStrongTests(std::uint64_t n);

}  // namespace primi
