// Montgomery arithmetic modulo an odd p of N 64-bit words (N = 1..14), with
// R = 2^(64 N): the Montgomery form of x is x R mod p, and the Montgomery
// product of a and b is a b R^-1 mod p. The word count is a template
// parameter, so every loop has a fixed trip count and the smallest sizes live
// wholly in registers.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

namespace primi {

using Word = std::uint64_t;
__extension__ typedef unsigned __int128 WideWord;

// A number of N words, least significant first.
template <int N>
using Words = std::array<Word, N>;

// The modulus as the products read it.
template <int N>
struct Modulus64 {
  Words<N> p;     // odd, p[N - 1] != 0
  Word pInverse;  // -p^-1 mod 2^64
};

// hi:lo = a * b + c + d; never overflows: (2^64 - 1)^2 + 2 (2^64 - 1) < 2^128.
inline Word multiplyAdd(Word a, Word b, Word c, Word d, Word& hi) {
  const WideWord t = static_cast<WideWord>(a) * b + c + d;
  hi = static_cast<Word>(t >> 64);
  return static_cast<Word>(t);
}

// Whether x < y.
template <int N>
inline bool lessThan(const Words<N>& x, const Words<N>& y) {
  for (int i = N - 1; i >= 0; --i) {
    if (x[i] != y[i]) return x[i] < y[i];
  }
  return false;
}

// r = x - y mod 2^(64 N); gives the borrow out (1 when x < y).
template <int N>
inline Word subtractWords(const Words<N>& x, const Words<N>& y, Words<N>& r) {
  Word borrow = 0;
  for (int i = 0; i < N; ++i) {
    const Word d = x[i] - y[i];
    const Word b1 = x[i] < y[i];
    r[i] = d - borrow;
    borrow = b1 | (d < borrow);
  }
  return borrow;
}

// Reads the value high * R + x, below 2p; gives it reduced below p.
template <int N>
inline Words<N> subtractIfNotBelow(const Words<N>& x, Word high, const Words<N>& p) {
  assert(high <= 1);
  Words<N> d;
  const Word borrow = subtractWords<N>(x, p, d);
  // Keep x only when it is below p: no carry word and a borrow out.
  const Word keep = static_cast<Word>(0) - (borrow & (high ^ 1));
  Words<N> r;
  for (int i = 0; i < N; ++i) r[i] = (x[i] & keep) | (d[i] & ~keep);
  return r;
}

// The Montgomery product a b R^-1 mod p: reads a, b < p; gives a value below
// p. Coarsely integrated operand scanning: one row of a b[i], then one row of
// m p that clears the low word, shifted down by one word.
template <int N>
inline Words<N> montgomeryProduct(const Words<N>& a, const Words<N>& b, const Modulus64<N>& m) {
  assert(lessThan<N>(a, m.p) && lessThan<N>(b, m.p));
  // t < 2p < 2R between rows: N words and a carry word of 0 or 1.
  Words<N + 1> t{};
  for (int i = 0; i < N; ++i) {
    Word carry = 0;
    for (int j = 0; j < N; ++j) t[j] = multiplyAdd(a[j], b[i], t[j], carry, carry);
    Word top = 0;
    const Word tN = multiplyAdd(t[N], 1, carry, 0, top);
    const Word q = t[0] * m.pInverse;
    multiplyAdd(q, m.p[0], t[0], 0, carry);
    for (int j = 1; j < N; ++j) t[j - 1] = multiplyAdd(q, m.p[j], t[j], carry, carry);
    Word high = 0;
    t[N - 1] = multiplyAdd(tN, 1, carry, 0, high);
    t[N] = top + high;
  }
  Words<N> low;
  for (int i = 0; i < N; ++i) low[i] = t[i];
  return subtractIfNotBelow<N>(low, t[N], m.p);
}

}  // namespace primi
