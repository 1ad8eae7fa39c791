// The constants of Montgomery arithmetic modulo an odd p of N words, with
// R = 2^(64 N): -p^-1 mod 2^64, R mod p and R^2 mod p, computed by the
// program's own arithmetic.
#pragma once

#include "engine/montgomery.hpp"
#include "engine/word_montgomery.hpp"

namespace primi {

// -p0^-1 mod 2^64 for an odd p0, by Newton's iteration.
Word negatedInverse(Word p0);

// Division of two words by one normalized word d (its top bit set), by the
// product with its reciprocal floor((2^128 - 1) / d) - 2^64 in place of a
// division instruction: N. Moller and T. Granlund, "Improved division by
// invariant integers", IEEE Trans. Computers 60 (2011), 165-175, algorithm 4.
// The reciprocal takes one division; each quotient then takes two products.
class WordReciprocal {
 public:
  explicit WordReciprocal(Word d) : d_(d) {
    assert((d >> 63) == 1);
    // floor((2^128 - 1) / d) - 2^64 = floor(((2^64 - 1 - d) 2^64 + 2^64 - 1) / d),
    // whose high word ~d is below d.
    const WideWord n = (static_cast<WideWord>(~d) << 64) | ~Word{0};
    inverse_ = quotientWide(n, d);
  }

  Word divisor() const { return d_; }

  // floor((u1 2^64 + u0) / d) for u1 < d.
  Word quotient(Word u1, Word u0) const {
    assert(u1 < d_);
    WideWord q = static_cast<WideWord>(inverse_) * u1;
    q += (static_cast<WideWord>(u1) << 64) | u0;
    Word q1 = static_cast<Word>(q >> 64) + 1;
    const auto q0 = static_cast<Word>(q);
    Word r = u0 - q1 * d_;
    if (r > q0) {
      --q1;
      r += d_;
    }
    if (r >= d_) ++q1;
    return q1;
  }

 private:
  // n / d for a quotient below 2^64.
  static Word quotientWide(WideWord n, Word d) {
#if defined(__x86_64__) && defined(__GNUC__)
    Word q = 0;
    Word r = 0;
    asm("divq %4"
        : "=a"(q), "=d"(r)
        : "a"(static_cast<Word>(n)), "d"(static_cast<Word>(n >> 64)), "rm"(d)
        : "cc");
    return q;
#else
    return static_cast<Word>(n / d);
#endif
  }

  Word d_;
  Word inverse_;
};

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

// Reads x < v, v normalized, and the reciprocal of its top word; gives
// x 2^64 mod v. One quotient word of schoolbook division: the quotient of the
// top two words of x 2^64 by the top word of v is at most 2 above the true
// quotient, so the remainder takes at most two additions of v.
template <int N>
inline Words<N> timesRadixModulo(const Words<N>& x, const Words<N>& v, const WordReciprocal& top) {
  assert(lessThan<N>(x, v) && (v[N - 1] >> 63) == 1 && top.divisor() == v[N - 1]);
  // y = x 2^64 = x[N-1..0] 0: its top two words over v[N - 1].
  const Word high = x[N - 1];
  const Word next = N >= 2 ? x[N - 2] : 0;
  const Word estimate = high < v[N - 1] ? top.quotient(high, next) : ~Word{0};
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

// R mod p and R^2 mod p, each below p. One word: a division each. More
// words: with v = p 2^c normalized, 2^c R^k mod v = 2^c (R^k mod p); it comes
// from 2^c by N (R) and 2N (R^2) steps of one word each, whose quotients come
// from the reciprocal of v's top word, one division for them all.
template <int N>
inline void montgomeryResidues(const Words<N>& p, Words<N>& r, Words<N>& r2) {
  using namespace montgomery_detail;
  assert(p[N - 1] != 0 && (p[0] & 1) == 1);
  if constexpr (N == 1) {
    assert(p[0] >= 3);
    r[0] = (0 - p[0]) % p[0];
    const WideWord square = static_cast<WideWord>(r[0]) * r[0];
    r2[0] = remainderWide(static_cast<Word>(square >> 64), static_cast<Word>(square), p[0]);
    return;
  }
  const int c = __builtin_clzll(p[N - 1]);
  const Words<N> v = normalized<N>(p, c);
  const WordReciprocal top(v[N - 1]);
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
  for (int k = 0; k < N; ++k) x = timesRadixModulo<N>(x, v, top);
  r = unshift(x);
  for (int k = 0; k < N; ++k) x = timesRadixModulo<N>(x, v, top);
  r2 = unshift(x);
}

}  // namespace primi
