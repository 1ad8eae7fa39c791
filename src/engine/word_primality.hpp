// Primality of one word, n < 2^64, proven: the strong test to base 2 and the
// strong Lucas test with Selfridge's parameters (R. Baillie and S. S.
// Wagstaff, Jr., "Lucas pseudoprimes", Math. Comp. 35 (1980), 1391-1417).
// No composite below 2^64 passes both: every odd composite below 2^64 that
// passes the test to base 2 is in the list of J. Feitsma and W. Galway, and
// none of them passes the strong Lucas test (R. Baillie, A. Fiori and S. S.
// Wagstaff, Jr., "Strengthening the Baillie-PSW primality test", Math. Comp.
// 90 (2021), 1931-1955).
#pragma once

#include <cstdint>

#include "engine/word_montgomery.hpp"

namespace primi {

// x = a^d in Montgomery form, with n - 1 = 2^s d, d odd, s >= 1: whether n is
// a strong probable prime to the base a, that is x = 1, or x or one of its
// next s - 1 squares is n - 1. (The s-th square, a^(n - 1), is never n - 1:
// that needs 2^(s + 1) to divide q - 1 for every prime q of n, hence n = 1
// mod 2^(s + 1).)
bool endsStrong(const WordModulus& m, std::uint64_t x, int s);

// Whether m.n() (odd, >= 3) is a strong probable prime to base 2.
bool isStrongToTwo(const WordModulus& m);

// Whether m.n() (odd, 2^10 < n < 2^64 - 1) is a strong Lucas probable prime
// with Selfridge's parameters: D the first of 5, -7, 9, -11, ... with Jacobi
// symbol (D / n) = -1, P = 1, Q = (1 - D) / 4; with n + 1 = 2^s d, d odd,
// U_d = 0 or V_(2^r d) = 0 (mod n) for some 0 <= r < s. A square has no such
// D and is not one; a number with a factor in common with some D tried before
// is not one either.
bool isStrongLucasProbablePrime(const WordModulus& m);

// Selfridge's D for n (odd, 2^10 < n < 2^64 - 1): the first of 5, -7, 9,
// -11, ... with (D / n) = -1; 0 where the search meets a common factor below
// n or n is a square, so that n is composite.
std::int64_t selfridgeD(std::uint64_t n);

// Whether n is prime, for every n < 2^64.
bool isPrimeWord(std::uint64_t n);

}  // namespace primi
