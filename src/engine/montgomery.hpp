// Montgomery arithmetic modulo an odd p of N 64-bit words (N = 1..14), with
// R = 2^(64 N): the Montgomery form of x is x R mod p, and the Montgomery
// product of a and b is a b R^-1 mod p. The word count is a template
// parameter, every loop is unrolled to straight code, and the smallest sizes
// live wholly in registers.
//
// Two ranges of values, chosen once per candidate:
// - loose, where 4p < R (the top two bits of p are 0): operands below 2p give
//   a product below 2p, and no product subtracts p;
// - tight, where p is larger: operands below p give a product below p, after
//   one conditional subtraction of p.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "engine/word_montgomery.hpp"

namespace primi {

using Word = std::uint64_t;

// The unroll count of the loops over words: above the trip count of every
// loop, 2N - 1 <= 27 products of a column sum included.
inline constexpr int kUnrollWords = 32;

// A number of N words, least significant first.
template <int N>
using Words = std::array<Word, N>;

// The modulus as the products read it.
template <int N>
struct Modulus64 {
  Words<N> p;     // odd, p[N - 1] != 0
  Word pInverse;  // -p^-1 mod 2^64
};

// Whether products modulo p keep their values below 2p without subtracting.
template <int N>
constexpr bool isLoose(const Words<N>& p) {
  return (p[N - 1] >> 62) == 0;
}

// hi:lo = a * b + c + d; never overflows: (2^64 - 1)^2 + 2 (2^64 - 1) < 2^128.
inline Word multiplyAdd(Word a, Word b, Word c, Word d, Word& hi) {
  const WideWord t = static_cast<WideWord>(a) * b + c + d;
  hi = static_cast<Word>(t >> 64);
  return static_cast<Word>(t);
}

// Whether x < y.
template <int N>
constexpr bool lessThan(const Words<N>& x, const Words<N>& y) {
  for (int i = N - 1; i >= 0; --i) {
    if (x[i] != y[i]) return x[i] < y[i];
  }
  return false;
}

// r = x - y mod 2^(64 N); gives the borrow out (1 when x < y).
template <int N>
inline Word subtractWords(const Words<N>& x, const Words<N>& y, Words<N>& r) {
  Word borrow = 0;
#pragma GCC unroll kUnrollWords
  for (int i = 0; i < N; ++i) {
    const Word d = x[i] - y[i];
    const Word b1 = x[i] < y[i];
    r[i] = d - borrow;
    borrow = b1 | (d < borrow);
  }
  return borrow;
}

// Reads the value high R + x, below 2p; gives it reduced below p.
template <int N>
inline Words<N> subtractIfNotBelow(const Words<N>& x, Word high, const Words<N>& p) {
  assert(high <= 1);
  Words<N> d;
  const Word borrow = subtractWords<N>(x, p, d);
  // Keep x only when it is below p: no carry word and a borrow out.
  const Word keep = static_cast<Word>(0) - (borrow & (high ^ 1));
  Words<N> r;
#pragma GCC unroll kUnrollWords
  for (int i = 0; i < N; ++i) r[i] = (x[i] & keep) | (d[i] & ~keep);
  return r;
}

// Whether x < 2p.
template <int N>
constexpr bool belowTwice(const Words<N>& x, const Words<N>& p) {
  Words<N> d{};
  Word borrow = 0;
  for (int i = 0; i < N; ++i) {
    const WideWord t = static_cast<WideWord>(x[i]) - p[i] - borrow;
    d[i] = static_cast<Word>(t);
    borrow = static_cast<Word>(t >> 64) & 1;
  }
  return borrow == 1 || lessThan<N>(d, p);
}

// The bound of the values a candidate's products take and give: 2p where the
// range is loose, p where it is tight.
template <int N, bool kTight>
constexpr bool withinBound(const Words<N>& x, const Words<N>& p) {
  return kTight ? lessThan<N>(x, p) : belowTwice<N>(x, p);
}

namespace montgomery_detail {

// A column sum of products: low + 2^128 high.
struct Column {
  WideWord low = 0;
  Word high = 0;
};

// column += a b. The carry out of the 128-bit sum goes to the third word, so
// the compiler keeps the three words in registers with add, adc, adc.
inline void addProduct(Column& column, Word a, Word b) {
  const WideWord t = static_cast<WideWord>(a) * b;
  column.low += t;
  column.high += column.low < t;
}

// column += 2 a b, with one multiplication.
inline void addProductTwice(Column& column, Word a, Word b) {
  const WideWord t = static_cast<WideWord>(a) * b;
  column.low += t;
  column.high += column.low < t;
  column.low += t;
  column.high += column.low < t;
}

// Gives the low word of the column and moves the rest down by one word.
inline Word shiftColumn(Column& column) {
  const auto out = static_cast<Word>(column.low);
  column.low = (column.low >> 64) | (static_cast<WideWord>(column.high) << 64);
  column.high = 0;
  return out;
}

// Columns 0..N-1 of the reduction: column k has received the products of
// the operands; adds q[j] p[k - j] for j < k, picks q[k] so that the column
// ends in a zero word, and moves on. Columns N..2N-2 give the result words.
template <int N>
inline void reduceLowColumn(Column& column, int k, Words<N>& q, const Modulus64<N>& m) {
#pragma GCC unroll kUnrollWords
  for (int j = 0; j < k; ++j) addProduct(column, q[j], m.p[k - j]);
  q[k] = static_cast<Word>(column.low) * m.pInverse;
  addProduct(column, q[k], m.p[0]);
  assert(static_cast<Word>(column.low) == 0);
  shiftColumn(column);
}

template <int N>
inline void reduceHighColumn(Column& column, int k, const Words<N>& q, const Modulus64<N>& m) {
#pragma GCC unroll kUnrollWords
  for (int j = k - N + 1; j < N; ++j) addProduct(column, q[j], m.p[k - j]);
}

// Reads the result words and the carry word left by the last column; gives
// the value within the bound.
template <int N, bool kTight>
inline Words<N> finishProduct(const Words<N>& r, Word carry, const Words<N>& p) {
  if constexpr (kTight) {
    return subtractIfNotBelow<N>(r, carry, p);
  } else {
    assert(carry == 0);
    return r;
  }
}

}  // namespace montgomery_detail

// The Montgomery product before its final subtraction: (a b + q p) / R =
// carry R + r, for a, b below 2p (or below R and p). Product scanning: column
// k sums a[i] b[k - i] and q[j] p[k - j], where q[k], chosen in column k,
// makes its low word 0; the value is below (4p^2 + R p) / R < 2p when 4p < R,
// below 2p < 2R for any odd p < R. Both ranges share it.
template <int N>
inline Word montgomeryProductWords(const Words<N>& a, const Words<N>& b, const Modulus64<N>& m,
                                   Words<N>& r) {
  using namespace montgomery_detail;
  Column column;
  Words<N> q;
#pragma GCC unroll kUnrollWords
  for (int k = 0; k < N; ++k) {
#pragma GCC unroll kUnrollWords
    for (int i = 0; i <= k; ++i) addProduct(column, a[i], b[k - i]);
    reduceLowColumn<N>(column, k, q, m);
  }
#pragma GCC unroll kUnrollWords
  for (int k = N; k < 2 * N - 1; ++k) {
#pragma GCC unroll kUnrollWords
    for (int i = k - N + 1; i < N; ++i) addProduct(column, a[i], b[k - i]);
    reduceHighColumn<N>(column, k, q, m);
    r[k - N] = shiftColumn(column);
  }
  r[N - 1] = shiftColumn(column);
  return static_cast<Word>(column.low);
}

// The square a a R^-1 mod p before its final subtraction, as the product: each
// product a[i] a[j] with i < j is formed once and added twice.
template <int N>
inline Word montgomerySquareWords(const Words<N>& a, const Modulus64<N>& m, Words<N>& r) {
  using namespace montgomery_detail;
  Column column;
  Words<N> q;
#pragma GCC unroll kUnrollWords
  for (int k = 0; k < 2 * N - 1; ++k) {
    const int first = k < N ? 0 : k - N + 1;
#pragma GCC unroll kUnrollWords
    for (int i = first; 2 * i < k; ++i) addProductTwice(column, a[i], a[k - i]);
    if (k % 2 == 0) addProduct(column, a[k / 2], a[k / 2]);
    if (k < N) {
      reduceLowColumn<N>(column, k, q, m);
    } else {
      reduceHighColumn<N>(column, k, q, m);
      r[k - N] = shiftColumn(column);
    }
  }
  r[N - 1] = shiftColumn(column);
  return static_cast<Word>(column.low);
}

// The Montgomery product a b R^-1 mod p: reads a, b within the bound (below
// 2p when loose, below p when tight); gives a value within it.
template <int N, bool kTight>
inline Words<N> montgomeryProduct(const Words<N>& a, const Words<N>& b, const Modulus64<N>& m) {
  assert(kTight || isLoose<N>(m.p));
  assert((withinBound<N, kTight>(a, m.p) && withinBound<N, kTight>(b, m.p)));
  Words<N> r;
  const Word carry = montgomeryProductWords<N>(a, b, m, r);
  return montgomery_detail::finishProduct<N, kTight>(r, carry, m.p);
}

// The Montgomery square a a R^-1 mod p, with the bounds of the product.
template <int N, bool kTight>
inline Words<N> montgomerySquare(const Words<N>& a, const Modulus64<N>& m) {
  assert(kTight || isLoose<N>(m.p));
  assert((withinBound<N, kTight>(a, m.p)));
  Words<N> r;
  const Word carry = montgomerySquareWords<N>(a, m, r);
  return montgomery_detail::finishProduct<N, kTight>(r, carry, m.p);
}

}  // namespace primi
