// The constants of Montgomery arithmetic modulo an odd p of N words, with
// R = 2^(64 N): -p^-1 mod 2^64, R mod p and R^2 mod p. All three come from
// shifts, subtractions and Montgomery products of the program's own.
#pragma once

#include "bignum/montgomery.hpp"

namespace primi {

// -p0^-1 mod 2^64 for an odd p0, by Newton's iteration.
Word negatedInverse(Word p0);

// Reads x < p; gives 2x mod p.
template <int N>
inline Words<N> doubleModulo(const Words<N>& x, const Words<N>& p) {
  Words<N> twice;
  Word carry = 0;
  for (int i = 0; i < N; ++i) {
    twice[i] = (x[i] << 1) | carry;
    carry = x[i] >> 63;
  }
  return subtractIfNotBelow<N>(twice, carry, p);
}

// R mod p, below p: 2^b for the highest bit b of p (2^b < p, p being odd and
// at least 3), doubled 64 N - b times.
template <int N>
inline Words<N> residueOfR(const Words<N>& p) {
  assert(p[N - 1] != 0 && (p[0] & 1) == 1);
  const int topBit = 63 - __builtin_clzll(p[N - 1]);
  Words<N> x{};
  x[N - 1] = static_cast<Word>(1) << topBit;
  for (int k = 64 * (N - 1) + topBit; k < 64 * N; ++k) x = doubleModulo<N>(x, p);
  return x;
}

// R^2 mod p, below p, from r = R mod p: the Montgomery form of 2 is 2r mod
// p; raising it to the power 64 N from the left, a squaring per bit and a
// doubling per bit 1, gives the Montgomery form of 2^(64 N), which is R^2 mod p.
template <int N>
inline Words<N> residueOfRSquared(const Modulus64<N>& m, const Words<N>& r) {
  assert(lessThan<N>(r, m.p));
  constexpr int kExponent = 64 * N;
  constexpr int kTopBit = 31 - __builtin_clz(kExponent);
  Words<N> x = doubleModulo<N>(r, m.p);
  for (int bit = kTopBit - 1; bit >= 0; --bit) {
    x = montgomerySquare<N, true>(x, m);
    if (((kExponent >> bit) & 1) != 0) x = doubleModulo<N>(x, m.p);
  }
  return x;
}

}  // namespace primi
