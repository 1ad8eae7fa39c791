// The scalar form's templates over the word count N and the range (loose or
// tight, montgomery.hpp), for the candidates of N words and, in the loose
// range, the tight ones of N - 1 (scalarWords). Included by the units that instantiate
// scalar_kernels::Kernels<N, kTight> and scalar_kernels::Parts<N, kTight>
// (scalar_witness.hpp), and by nothing else.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>

#include "engine/montgomery.hpp"
#include "engine/montgomery_constants.hpp"
#include "engine/power_window.hpp"
#include "engine/scalar_witness.hpp"

namespace primi::scalar_kernels {

// The widest window: a table of 2^(6 - 1) = 32 odd powers.
inline constexpr int kMaxWindow = 6;

template <int N>
Words<N> load(const std::array<Word, kMaxCandidateWords>& x) {
  Words<N> r;
  for (int i = 0; i < N; ++i) r[i] = x[static_cast<std::size_t>(i)];
  return r;
}

template <int N>
Modulus64<N> modulusOf(const BinaryCandidate& c) {
  return Modulus64<N>{load<N>(c.p), c.pInverse};
}

// One copy of the product and of the square of N words, called from every
// use but the power's loop below, and shared by both ranges: their final
// subtraction, where the range has one, follows the call.
template <int N>
[[gnu::noinline]] Word productCalled(const Words<N>& a, const Words<N>& b, const Modulus64<N>& m,
                                     Words<N>& r) {
  return montgomeryProductWords<N>(a, b, m, r);
}

template <int N>
[[gnu::noinline]] Word squareCalled(const Words<N>& a, const Modulus64<N>& m, Words<N>& r) {
  return montgomerySquareWords<N>(a, m, r);
}

template <int N, bool kTight>
Words<N> calledProduct(const Words<N>& a, const Words<N>& b, const Modulus64<N>& m) {
  assert(kTight || isLoose<N>(m.p));
  assert((withinBound<N, kTight>(a, m.p) && withinBound<N, kTight>(b, m.p)));
  Words<N> r;
  const Word carry = productCalled<N>(a, b, m, r);
  return montgomery_detail::finishProduct<N, kTight>(r, carry, m.p);
}

template <int N, bool kTight>
Words<N> calledSquare(const Words<N>& a, const Modulus64<N>& m) {
  assert(kTight || isLoose<N>(m.p));
  assert((withinBound<N, kTight>(a, m.p)));
  Words<N> r;
  const Word carry = squareCalled<N>(a, m, r);
  return montgomery_detail::finishProduct<N, kTight>(r, carry, m.p);
}

// Up to six words the power's loop has its square and its product built in:
// up to three the whole power stays in registers, and up to six the round
// trip of the operands and the result through a call costs a tenth of the
// product (measured at 100 digits). From seven words on the loop calls the
// copies above, which cost little beside their bodies: built in there, the
// powers measured slower.
inline constexpr int kInlineWords = 6;

template <int N, bool kTight>
inline Words<N> loopProduct(const Words<N>& a, const Words<N>& b, const Modulus64<N>& m) {
  if constexpr (N <= kInlineWords) {
    return montgomeryProduct<N, kTight>(a, b, m);
  } else {
    return calledProduct<N, kTight>(a, b, m);
  }
}

template <int N, bool kTight>
inline Words<N> loopSquare(const Words<N>& a, const Modulus64<N>& m) {
  if constexpr (N <= kInlineWords) {
    return montgomerySquare<N, kTight>(a, m);
  } else {
    return calledSquare<N, kTight>(a, m);
  }
}

// Reads x within the bound; gives x mod p, below p.
template <int N, bool kTight>
inline Words<N> fullyReduced(const Words<N>& x, const Words<N>& p) {
  if constexpr (kTight) {
    return x;
  } else {
    return subtractIfNotBelow<N>(x, 0, p);
  }
}

inline bool bitOf(const Word* d, int k) {
  return ((d[k / 64] >> (k % 64)) & 1) != 0;
}

// Bits low..low + count - 1 of d, 1 <= count <= kMaxWindow.
inline unsigned bitsOf(const Word* d, int low, int count) {
  assert(count >= 1 && count <= kMaxWindow);
  const int word = low / 64;
  const int shift = low % 64;
  Word v = d[word] >> shift;
  if (shift + count > 64) v |= d[word + 1] << (64 - shift);
  return static_cast<unsigned>(v & ((Word{1} << count) - 1));
}

// Reads x, the Montgomery form of a within the bound, and the bits
// d[0..dBits-1] (bit dBits - 1 set); gives the Montgomery form of a^d within
// the bound. Sliding windows from the top: each window of at most w bits
// ends in a bit 1 and is one product by an odd power from the table; the
// zero bits between windows are squarings only.
template <int N, bool kTight>
Words<N> montgomeryPower(const Modulus64<N>& m, const Words<N>& x, const Word* d, int dBits) {
  assert(dBits >= 1 && bitOf(d, dBits - 1));
  const int w = slidingWindowWidth(dBits, kMaxWindow);
  // table[i] = x^(2i + 1).
  Words<N> table[1 << (kMaxWindow - 1)];
  table[0] = x;
  if (w > 1) {
    const Words<N> x2 = calledSquare<N, kTight>(x, m);
    for (int i = 1; i < (1 << (w - 1)); ++i)
      table[i] = calledProduct<N, kTight>(table[i - 1], x2, m);
  }
  int low = std::max(dBits - w, 0);
  while (!bitOf(d, low)) ++low;
  Words<N> y = table[bitsOf(d, low, dBits - low) >> 1];
  int next = low - 1;
  while (next >= 0) {
    // The zero bits down to the next window and the window's own bits are
    // one run of squarings, then the window's odd power is one product.
    int top = next;
    while (top >= 0 && !bitOf(d, top)) --top;
    low = std::max(top - w + 1, 0);
    while (top >= 0 && !bitOf(d, low)) ++low;
    for (int k = next; k >= low; --k) y = loopSquare<N, kTight>(y, m);
    if (top < 0) break;
    y = loopProduct<N, kTight>(y, table[bitsOf(d, low, top - low + 1) >> 1], m);
    next = low - 1;
  }
  return y;
}

// The Montgomery form of the witness a < p, within the bound.
template <int N, bool kTight>
Words<N> montgomeryFormOf(const BinaryCandidate& c, const Modulus64<N>& m, Word a) {
  Words<N> x{};
  x[0] = a;
  return calledProduct<N, kTight>(x, load<N>(c.rSquared), m);
}

template <int N, bool kTight>
bool Kernels<N, kTight>::passes(const BinaryCandidate& c, Word a) {
  assert(scalarWords(c) == N && a >= 2 && isLoose<N>(load<N>(c.p)) == !kTight);
  // Only a candidate of one word can be at most a witness; a multiple of p
  // carries no evidence about p and passes.
  if (N == 1 && a >= c.p[0]) {
    a %= c.p[0];
    if (a == 0) return true;
  }
  const Modulus64<N> m = modulusOf<N>(c);
  const Words<N> one = load<N>(c.one);
  const Words<N> minusOne = load<N>(c.minusOne);
  Words<N> y =
      montgomeryPower<N, kTight>(m, montgomeryFormOf<N, kTight>(c, m, a), c.d.data(), c.dBits);
  Words<N> x = fullyReduced<N, kTight>(y, m.p);
  if (x == one || x == minusOne) return true;
  // The squaring phase stops at s - 1 squarings and at a square 1, with the
  // verdict that all s squarings would give: every square of 1 is 1, never
  // p - 1; and the s-th square, a^(p - 1), is never p - 1, since a^(p - 1) =
  // -1 modulo a prime power factor q^k of p needs 2^(s + 1) to divide the
  // order of a there, hence q = 1 (mod 2^(s + 1)) for every factor, hence
  // p = 1 (mod 2^(s + 1)), against p - 1 = 2^s d with d odd.
  for (int r = 1; r < c.s; ++r) {
    y = calledSquare<N, kTight>(y, m);
    x = fullyReduced<N, kTight>(y, m.p);
    if (x == minusOne) return true;
    if (x == one) return false;
  }
  return false;
}

template <int N, bool kTight>
bool Kernels<N, kTight>::allPass(const BinaryCandidate& c, const Word* a, int count) {
  for (int i = 0; i < count; ++i) {
    if (!passes(c, a[i])) return false;
  }
  return true;
}

template <int N, bool kTight>
void Parts<N, kTight>::power(const BinaryCandidate& c, Word a, Word* r) {
  assert(scalarWords(c) == N);
  if (N == 1) a %= c.p[0];
  const Modulus64<N> m = modulusOf<N>(c);
  const Words<N> y =
      montgomeryPower<N, kTight>(m, montgomeryFormOf<N, kTight>(c, m, a), c.d.data(), c.dBits);
  // Out of Montgomery form: the product by 1 gives (y + q p) / R <= p.
  Words<N> unit{};
  unit[0] = 1;
  const Words<N> x = subtractIfNotBelow<N>(calledProduct<N, kTight>(y, unit, m), 0, m.p);
  for (int i = 0; i < N; ++i) r[i] = x[i];
}

template <int N, bool kTight>
void Parts<N, kTight>::product(const BinaryCandidate& c, const Word* x, const Word* y, Word* r) {
  assert(scalarWords(c) == N);
  Words<N> a;
  Words<N> b;
  for (int i = 0; i < N; ++i) {
    a[i] = x[i];
    b[i] = y[i];
  }
  const Words<N> z = calledProduct<N, kTight>(a, b, modulusOf<N>(c));
  for (int i = 0; i < N; ++i) r[i] = z[i];
}

template <int N, bool kTight>
void Parts<N, kTight>::square(const BinaryCandidate& c, const Word* x, Word* r) {
  assert(scalarWords(c) == N);
  Words<N> a;
  for (int i = 0; i < N; ++i) a[i] = x[i];
  const Words<N> z = calledSquare<N, kTight>(a, modulusOf<N>(c));
  for (int i = 0; i < N; ++i) r[i] = z[i];
}

}  // namespace primi::scalar_kernels
