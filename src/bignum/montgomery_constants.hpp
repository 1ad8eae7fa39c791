// The constants of Montgomery arithmetic modulo an odd p of N words, with
// R = 2^(64 N): -p^-1 mod 2^64, R mod p and R^2 mod p, computed by the
// program's own arithmetic.
#pragma once

#include "bignum/montgomery.hpp"

namespace primi {

// -p0^-1 mod 2^64 for an odd p0, by Newton's iteration.
Word negatedInverse(Word p0);

namespace montgomery_detail {

// Shifts v = p 2^c so that its top bit is set; 0 <= c < 64.
template <int N>
inline Words<N> normalized(const Words<N>& p, int c) {
  Words<N> v;
  for (int i = N - 1; i >= 0; --i) {
    v[i] = p[i] << c;
    if (c > 0 && i > 0) v[i] |= p[i - 1] >> (64 - c);
  }
  return v;
}

// Reads x < v, v normalized; gives x 2^64 mod v. One quotient word of
// schoolbook division: the estimate from the top two words of x 2^64 over
// the top word of v is at most 2 above the true quotient, so the remainder
// takes at most two additions of v.
template <int N>
inline Words<N> timesRadixModulo(const Words<N>& x, const Words<N>& v) {
  assert(lessThan<N>(x, v) && (v[N - 1] >> 63) == 1);
  // y = x 2^64 = x[N-1..0] 0: its top two words over v[N - 1].
  const Word top = x[N - 1];
  const Word next = N >= 2 ? x[N - 2] : 0;
  Word estimate = ~Word{0};
  if (top < v[N - 1]) {
    estimate = static_cast<Word>(((static_cast<WideWord>(top) << 64) | next) / v[N - 1]);
  }
  // z = y - estimate v over N + 1 words; the top word is 0, or -1 or -2 in
  // two's complement where the estimate was too large.
  Words<N> z;
  Word zTop = 0;
  Word carry = 0;
  Word borrow = 0;
  for (int i = 0; i <= N; ++i) {
    const Word yi = i == 0 ? 0 : x[i - 1];
    Word product = carry;
    if (i < N) product = multiplyAdd(estimate, v[i], carry, 0, carry);
    const Word difference = yi - product - borrow;
    borrow = (yi < product) || (yi - product < borrow);
    if (i < N) {
      z[i] = difference;
    } else {
      zTop = difference;
    }
  }
  for ([[maybe_unused]] int additions = 1; zTop != 0; ++additions) {
    assert(additions <= 2);
    Word c = 0;
    for (int i = 0; i < N; ++i) {
      const WideWord s = static_cast<WideWord>(z[i]) + v[i] + c;
      z[i] = static_cast<Word>(s);
      c = static_cast<Word>(s >> 64);
    }
    zTop += c;
  }
  return z;
}

}  // namespace montgomery_detail

// R mod p and R^2 mod p, each below p. With v = p 2^c normalized, 2^c R^k
// mod v = 2^c (R^k mod p); it comes from 2^c by N (R) and 2N (R^2) steps of
// one word each.
template <int N>
inline void montgomeryResidues(const Words<N>& p, Words<N>& r, Words<N>& r2) {
  using namespace montgomery_detail;
  assert(p[N - 1] != 0 && (p[0] & 1) == 1);
  const int c = __builtin_clzll(p[N - 1]);
  const Words<N> v = normalized<N>(p, c);
  Words<N> x{};
  x[0] = Word{1} << c;
  const auto unshift = [c](const Words<N>& y) {
    Words<N> out;
    for (int i = 0; i < N; ++i) {
      out[i] = y[i] >> c;
      if (c > 0 && i + 1 < N) out[i] |= y[i + 1] << (64 - c);
    }
    return out;
  };
  for (int k = 0; k < N; ++k) x = timesRadixModulo<N>(x, v);
  r = unshift(x);
  for (int k = 0; k < N; ++k) x = timesRadixModulo<N>(x, v);
  r2 = unshift(x);
}

}  // namespace primi
