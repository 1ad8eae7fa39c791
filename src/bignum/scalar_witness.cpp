#include "bignum/scalar_witness.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include "bignum/montgomery.hpp"
#include "bignum/montgomery_constants.hpp"

namespace primi {

namespace {

// The widest window: a table of 2^(6 - 1) = 32 odd powers.
constexpr int kMaxWindow = 6;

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

// Up to six words the products are inlined where they are used: up to three
// the whole power stays in registers, and up to six the round trip of the
// operands and the result through a call costs a tenth of the product
// (measured at 100 digits). From seven words on one copy of each is called,
// which costs little beside its body: inlined there, the powers measured
// slower.
constexpr int kInlineWords = 6;

template <int N, bool kTight>
[[gnu::noinline]] Words<N> productOutOfLine(const Words<N>& a, const Words<N>& b,
                                            const Modulus64<N>& m) {
  return montgomeryProduct<N, kTight>(a, b, m);
}

template <int N, bool kTight>
[[gnu::noinline]] Words<N> squareOutOfLine(const Words<N>& a, const Modulus64<N>& m) {
  return montgomerySquare<N, kTight>(a, m);
}

template <int N, bool kTight>
inline Words<N> product(const Words<N>& a, const Words<N>& b, const Modulus64<N>& m) {
  if constexpr (N <= kInlineWords) {
    return montgomeryProduct<N, kTight>(a, b, m);
  } else {
    return productOutOfLine<N, kTight>(a, b, m);
  }
}

template <int N, bool kTight>
inline Words<N> square(const Words<N>& a, const Modulus64<N>& m) {
  if constexpr (N <= kInlineWords) {
    return montgomerySquare<N, kTight>(a, m);
  } else {
    return squareOutOfLine<N, kTight>(a, m);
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

// The window width for an exponent of `bits` bits. Every width makes the
// same squarings; width w adds 2^(w - 1) products for its table of odd
// powers (with the square of the base) and about one product per w + 1 bits.
int windowWidth(int bits) {
  int best = 1;
  int bestCost = bits / 2;
  for (int w = 2; w <= kMaxWindow; ++w) {
    const int cost = (1 << (w - 1)) + bits / (w + 1);
    if (cost < bestCost) {
      best = w;
      bestCost = cost;
    }
  }
  return best;
}

// Reads x, the Montgomery form of a within the bound, and the bits
// d[0..dBits-1] (bit dBits - 1 set); gives the Montgomery form of a^d within
// the bound. Sliding windows from the top: each window of at most w bits
// ends in a bit 1 and is one product by an odd power from the table; the
// zero bits between windows are squarings only.
template <int N, bool kTight>
Words<N> montgomeryPower(const Modulus64<N>& m, const Words<N>& x, const Word* d, int dBits) {
  assert(dBits >= 1 && bitOf(d, dBits - 1));
  const int w = windowWidth(dBits);
  // table[i] = x^(2i + 1).
  Words<N> table[1 << (kMaxWindow - 1)];
  table[0] = x;
  if (w > 1) {
    const Words<N> x2 = square<N, kTight>(x, m);
    for (int i = 1; i < (1 << (w - 1)); ++i) table[i] = product<N, kTight>(table[i - 1], x2, m);
  }
  int low = std::max(dBits - w, 0);
  while (!bitOf(d, low)) ++low;
  Words<N> y = table[bitsOf(d, low, dBits - low) >> 1];
  int next = low - 1;
  while (next >= 0) {
    if (!bitOf(d, next)) {
      y = square<N, kTight>(y, m);
      --next;
      continue;
    }
    low = std::max(next - w + 1, 0);
    while (!bitOf(d, low)) ++low;
    const unsigned window = bitsOf(d, low, next - low + 1);
    for (int k = next; k >= low; --k) y = square<N, kTight>(y, m);
    y = product<N, kTight>(y, table[window >> 1], m);
    next = low - 1;
  }
  return y;
}

// The Montgomery form of the witness a < p, within the bound.
template <int N, bool kTight>
Words<N> montgomeryFormOf(const BinaryCandidate& c, const Modulus64<N>& m, Word a) {
  Words<N> x{};
  x[0] = a;
  return product<N, kTight>(x, load<N>(c.rSquared), m);
}

template <int N>
void completeConstants(BinaryCandidate& c) {
  assert(c.words == N);
  const Modulus64<N> m = modulusOf<N>(c);
  Words<N> r;
  Words<N> r2;
  montgomeryResidues<N>(m.p, r, r2);
  Words<N> minusOne;
  subtractWords<N>(m.p, r, minusOne);
  for (int i = 0; i < N; ++i) {
    const auto k = static_cast<std::size_t>(i);
    c.one[k] = r[i];
    c.minusOne[k] = minusOne[i];
    c.rSquared[k] = r2[i];
  }
}

template <int N, bool kTight>
bool passes(const BinaryCandidate& c, Word a) {
  assert(c.words == N && a >= 2 && isLoose<N>(load<N>(c.p)) == !kTight);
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
    y = square<N, kTight>(y, m);
    x = fullyReduced<N, kTight>(y, m.p);
    if (x == minusOne) return true;
    if (x == one) return false;
  }
  return false;
}

template <int N, bool kTight>
bool allPass(const BinaryCandidate& c, const Word* a, int count) {
  for (int i = 0; i < count; ++i) {
    if (!passes<N, kTight>(c, a[i])) return false;
  }
  return true;
}

template <int N, bool kTight>
void power(const BinaryCandidate& c, Word a, Word* r) {
  assert(c.words == N);
  if (N == 1) a %= c.p[0];
  const Modulus64<N> m = modulusOf<N>(c);
  const Words<N> y =
      montgomeryPower<N, kTight>(m, montgomeryFormOf<N, kTight>(c, m, a), c.d.data(), c.dBits);
  // Out of Montgomery form: the product by 1 gives (y + q p) / R <= p.
  Words<N> unit{};
  unit[0] = 1;
  const Words<N> x = subtractIfNotBelow<N>(product<N, kTight>(y, unit, m), 0, m.p);
  for (int i = 0; i < N; ++i) r[i] = x[i];
}

template <int N, bool kTight>
constexpr ScalarForm formAt() {
  return ScalarForm{&completeConstants<N>, &passes<N, kTight>, &allPass<N, kTight>,
                    &power<N, kTight>};
}

// Index 2 (N - 1) + tight.
template <int... I>
constexpr std::array<ScalarForm, sizeof...(I)> makeForms(std::integer_sequence<int, I...>) {
  return {(I % 2 == 0 ? formAt<I / 2 + 1, false>() : formAt<I / 2 + 1, true>())...};
}

constexpr std::array<ScalarForm, 2 * kMaxCandidateWords> kScalarForms =
    makeForms(std::make_integer_sequence<int, 2 * kMaxCandidateWords>{});

}  // namespace

const ScalarForm& scalarForm(const BinaryCandidate& c) {
  assert(c.words >= 1 && c.words <= kMaxCandidateWords);
  const auto top = c.p[static_cast<std::size_t>(c.words - 1)];
  const bool tight = (top >> 62) != 0;
  return kScalarForms[static_cast<std::size_t>(2 * (c.words - 1) + (tight ? 1 : 0))];
}

}  // namespace primi
