#include "bignum/scalar_witness.hpp"

#include <cassert>
#include <utility>

#include "bignum/montgomery.hpp"
#include "bignum/montgomery_constants.hpp"

namespace primi {

namespace {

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

template <int N>
void completeConstants(BinaryCandidate& c) {
  assert(c.words == N);
  const Modulus64<N> m = modulusOf<N>(c);
  const Words<N> r = residueOfR<N>(m.p);
  const Words<N> r2 = residueOfRSquared<N>(m, r);
  Words<N> minusOne;
  subtractWords<N>(m.p, r, minusOne);
  for (int i = 0; i < N; ++i) {
    const auto k = static_cast<std::size_t>(i);
    c.one[k] = r[i];
    c.minusOne[k] = minusOne[i];
    c.rSquared[k] = r2[i];
  }
}

// Reads x, the Montgomery form of a (below p), and the bits d[0..dBits-1]
// (bit dBits - 1 set); gives the Montgomery form of a^d, below p. Left to
// right, a squaring per bit and a product per bit 1 below the top.
template <int N>
Words<N> montgomeryPower(const Modulus64<N>& m, const Words<N>& x, const Word* d, int dBits) {
  assert(dBits >= 1 && ((d[(dBits - 1) / 64] >> ((dBits - 1) % 64)) & 1) == 1);
  Words<N> y = x;
  for (int bit = dBits - 2; bit >= 0; --bit) {
    y = montgomeryProduct<N>(y, y, m);
    if (((d[bit / 64] >> (bit % 64)) & 1) != 0) y = montgomeryProduct<N>(y, x, m);
  }
  return y;
}

// The Montgomery form of the witness a, below p; a < p.
template <int N>
Words<N> montgomeryFormOf(const BinaryCandidate& c, const Modulus64<N>& m, Word a) {
  Words<N> x{};
  x[0] = a;
  return montgomeryProduct<N>(x, load<N>(c.rSquared), m);
}

template <int N>
bool passes(const BinaryCandidate& c, Word a) {
  assert(c.words == N && a >= 2);
  // Only a candidate of one word can be at most a witness; a multiple of p
  // carries no evidence about p and passes.
  if (N == 1 && a >= c.p[0]) {
    a %= c.p[0];
    if (a == 0) return true;
  }
  const Modulus64<N> m = modulusOf<N>(c);
  const Words<N> one = load<N>(c.one);
  const Words<N> minusOne = load<N>(c.minusOne);
  Words<N> y = montgomeryPower<N>(m, montgomeryFormOf<N>(c, m, a), c.d.data(), c.dBits);
  if (y == one || y == minusOne) return true;
  // The squaring phase stops at s - 1 squarings and at a square 1, with the
  // verdict that all s squarings would give: every square of 1 is 1, never
  // p - 1; and the s-th square, a^(p - 1), is never p - 1, since a^(p - 1) =
  // -1 modulo a prime power factor q^k of p needs 2^(s + 1) to divide the
  // order of a there, hence q = 1 (mod 2^(s + 1)) for every factor, hence
  // p = 1 (mod 2^(s + 1)), against p - 1 = 2^s d with d odd.
  for (int r = 1; r < c.s; ++r) {
    y = montgomeryProduct<N>(y, y, m);
    if (y == minusOne) return true;
    if (y == one) return false;
  }
  return false;
}

template <int N>
bool allPass(const BinaryCandidate& c, const Word* a, int count) {
  for (int i = 0; i < count; ++i) {
    if (!passes<N>(c, a[i])) return false;
  }
  return true;
}

template <int N>
void power(const BinaryCandidate& c, Word a, Word* r) {
  assert(c.words == N);
  if (N == 1) a %= c.p[0];
  const Modulus64<N> m = modulusOf<N>(c);
  const Words<N> y = montgomeryPower<N>(m, montgomeryFormOf<N>(c, m, a), c.d.data(), c.dBits);
  // Out of Montgomery form: the product by 1.
  Words<N> unit{};
  unit[0] = 1;
  const Words<N> x = montgomeryProduct<N>(y, unit, m);
  for (int i = 0; i < N; ++i) r[i] = x[i];
}

template <int... I>
constexpr std::array<ScalarForm, sizeof...(I)> makeForms(std::integer_sequence<int, I...>) {
  return {ScalarForm{&completeConstants<I + 1>, &passes<I + 1>, &allPass<I + 1>, &power<I + 1>}...};
}

constexpr std::array<ScalarForm, kMaxCandidateWords> kScalarForms =
    makeForms(std::make_integer_sequence<int, kMaxCandidateWords>{});

}  // namespace

const ScalarForm& scalarForm(int words) {
  assert(words >= 1 && words <= kMaxCandidateWords);
  return kScalarForms[static_cast<std::size_t>(words - 1)];
}

}  // namespace primi
