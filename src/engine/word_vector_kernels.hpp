// The strong test to base 2 and the strong Lucas test with Selfridge's
// parameters (word_primality.hpp) of a candidate in each lane, over the
// eight-lane operations O, with the Montgomery products of
// witness_vector_kernels.hpp: V vectors of candidates of L limbs side by side.
// Every product comes out below 2p; the sums, differences and halves below
// keep what goes into a product within the bound its result needs
// (kLazySums), and only the comparisons take a value below p. Included by the
// units that instantiate strongToTwoEach and lucasEach
// (ifma/vector_kernels_ifma_words.cpp and its portable twin), and by nothing else.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>

#include "engine/witness_vector_kernels.hpp"
#include "engine/word_vector.hpp"

namespace primi::vector_kernels {

// What the sums need of each vector's moduli beside what the products need.
template <class O, int L>
struct SumModulus {
  Num<O, L> p;
  Num<O, L> twoP;
  Num<O, L> fourP;
  Num<O, L> zero;
};

// From two limbs (p < 2^64, so R / p > 2^40) the sums and differences of the
// tests go into the products unreduced, each below 6p: a product of two of
// them, below 36 p^2 < R p, still comes out below 2p. At one limb R is only
// 4p and every sum is taken back below 2p.
template <int L>
inline constexpr bool kLazySums = L >= 2;

// x below 4p taken below 2p.
template <class O, int L>
[[gnu::always_inline]] inline Num<O, L> belowTwoP(const Num<O, L>& x, const SumModulus<O, L>& m) {
  unsigned below = 0;
  const Num<O, L> less = subtractRaw<O, L>(x.limb, m.twoP.limb, below);
  Num<O, L> r;
#pragma GCC unroll kUnrollLimbs
  for (int j = 0; j < L; ++j) r.limb[j] = O::select(below, less.limb[j], x.limb[j]);
  return r;
}

// x + y and x - y mod p for x, y below 2p: below 2p.
template <class O, int L>
[[gnu::always_inline]] inline Num<O, L> addMod(const Num<O, L>& x, const Num<O, L>& y,
                                               const SumModulus<O, L>& m) {
  return belowTwoP<O, L>(addRaw<O, L>(x, y), m);
}

template <class O, int L>
[[gnu::always_inline]] inline Num<O, L> subtractMod(const Num<O, L>& x, const Num<O, L>& y,
                                                    const SumModulus<O, L>& m) {
  unsigned borrows = 0;
  const Num<O, L> r = subtractRaw<O, L>(addRaw<O, L>(x, m.twoP).limb, y.limb, borrows);
  assert(borrows == 0);
  return belowTwoP<O, L>(r, m);
}

// x / 2 mod p for x below 2p (8p where the sums are lazy): x / 2 when x is
// even, (x + p) / 2 (below 1.5p, 4.5p) when odd. The shifts by one bit are
// multiply-adds by 2^51: the high half of t 2^51 is t >> 1, and the low half
// is bit 0 of t at bit 51.
template <class O, int L>
[[gnu::always_inline]] inline Num<O, L> halfMod(const Num<O, L>& x, const SumModulus<O, L>& m) {
  using Vec = typename O::Vec;
  const Vec bit51 = O::set1(std::uint64_t{1} << 51);
  const unsigned odd = ~O::equal(O::madd52lo(O::zero(), x.limb[0], bit51), O::zero()) & 0xFF;
  const Num<O, L> sum = addRaw<O, L>(x, m.p);
  Num<O, L> t;
#pragma GCC unroll kUnrollLimbs
  for (int j = 0; j < L; ++j) t.limb[j] = O::select(odd, x.limb[j], sum.limb[j]);
  Num<O, L> r;
#pragma GCC unroll kUnrollLimbs
  for (int j = 0; j < L; ++j) {
    r.limb[j] = O::madd52hi(O::zero(), t.limb[j], bit51);
    if (j + 1 < L) r.limb[j] = O::madd52lo(r.limb[j], t.limb[j + 1], bit51);
  }
  return r;
}

// x + y: for x, y below 2p taken below 2p; where the sums are lazy, as it is
// (the callers keep it below 8p).
template <class O, int L>
[[gnu::always_inline]] inline Num<O, L> sumOf(const Num<O, L>& x, const Num<O, L>& y,
                                              const SumModulus<O, L>& m) {
  if constexpr (kLazySums<L>) {
    return addRaw<O, L>(x, y);
  } else {
    return addMod<O, L>(x, y, m);
  }
}

// x - 2y mod p for x, y below 2p: below 2p, or x + 4p - 2y, below 6p, where
// the sums are lazy.
template <class O, int L>
[[gnu::always_inline]] inline Num<O, L> minusTwice(const Num<O, L>& x, const Num<O, L>& y,
                                                   const SumModulus<O, L>& m) {
  if constexpr (kLazySums<L>) {
    unsigned borrows = 0;
    const Num<O, L> r =
        subtractRaw<O, L>(addRaw<O, L>(x, m.fourP).limb, addRaw<O, L>(y, y).limb, borrows);
    assert(borrows == 0);
    return r;
  } else {
    return subtractMod<O, L>(x, addMod<O, L>(y, y, m), m);
  }
}

// The lanes where x (below 2p, or below 8p where the sums are lazy) is 0 mod p.
template <class O, int L>
[[gnu::always_inline]] inline unsigned zeroMod(const Num<O, L>& x, const Modulus<O, L>& m,
                                               const SumModulus<O, L>& lm) {
  Num<O, L> y = x;
  if constexpr (kLazySums<L>) {
    unsigned below = 0;
    const Num<O, L> less = subtractRaw<O, L>(x.limb, lm.fourP.limb, below);
    for (int j = 0; j < L; ++j) y.limb[j] = O::select(below, less.limb[j], x.limb[j]);
    y = belowTwoP<O, L>(y, lm);
  }
  return equalNum<O, L>(belowP<O, L>(y, m), lm.zero.limb);
}

// The moduli of the lanes lane[0..8V-1], vector v from lane[8 v..8 v + 7].
template <class O, int L, int V>
void laneModuli(const VectorCandidate* const* lane, Modulus<O, L> (&modulus)[V],
                SumModulus<O, L> (&lm)[V]) {
  for (int v = 0; v < V; ++v) {
    laneModulus<O, L>(lane + 8 * v, modulus[v]);
    for (int j = 0; j < L; ++j) {
      lm[v].p.limb[j] = modulus[v].p[j];
      lm[v].zero.limb[j] = O::zero();
    }
    lm[v].twoP = addRaw<O, L>(lm[v].p, lm[v].p);
    lm[v].fourP = addRaw<O, L>(lm[v].twoP, lm[v].twoP);
  }
}

// The strong test to base 2 of lane[8 v + k] in lane k of vector v: bit
// 8 v + k of the result is whether it passes. 2^d by squarings from the top
// bit of the longest d, each followed by a doubling where the lane's bit is
// 1; a lane with a shorter d stays at 1 until its own top bit. The doublings
// are sums (kLazySums), so no table of powers and no products by the base.
template <class O, int L, int V>
std::uint32_t strongToTwoVectors(const VectorCandidate* const* lane) {
  Modulus<O, L> modulus[V];
  SumModulus<O, L> lm[V];
  laneModuli<O, L, V>(lane, modulus, lm);
  const ModulusPerVector<O, L> m{modulus};
  int maxBits = 0;
  int maxS = 0;
  for (int i = 0; i < 8 * V; ++i) {
    assert(lane[i]->limbs == L && lane[i]->dBits <= 64);
    maxBits = std::max(maxBits, lane[i]->dBits);
    maxS = std::max(maxS, lane[i]->s);
  }
  Num<O, L> x[V];
  for (int v = 0; v < V; ++v) {
    for (int j = 0; j < L; ++j) x[v].limb[j] = modulus[v].one[j];
  }
  for (int bit = maxBits - 1; bit >= 0; --bit) {
    montgomerySquare<O, L, V>(x, x, m);
    for (int v = 0; v < V; ++v) {
      unsigned odd = 0;
      for (int i = 0; i < 8; ++i) {
        odd |= static_cast<unsigned>(lane[8 * v + i]->d[0] >> bit & 1) << i;
      }
      const Num<O, L> twice = sumOf<O, L>(x[v], x[v], lm[v]);
      for (int j = 0; j < L; ++j) x[v].limb[j] = O::select(odd, x[v].limb[j], twice.limb[j]);
    }
  }
  // The squarings of the strong test take values below 2p.
  if constexpr (kLazySums<L>) {
    for (int v = 0; v < V; ++v) x[v] = belowTwoP<O, L>(x[v], lm[v]);
  }
  unsigned pass[V];
  squaringPhase<O, L, V>(x, m, maxS, pass);
  return passMask<O, V>(pass);
}

// Lane k of vector v from lane[8 v + k], with D = d[8 v + k] and Q = (1 - D)
// / 4: bit 8 v + k of the result is whether its candidate passes. The ladder
// starts from U_0 = 0, V_0 = 2, Q^0 = 1 at the top bit of the longest k, so
// that a lane with a shorter k stays there (U_0 V_0 = 0, V_0^2 - 2 = 2) until
// its own top bit; each bit takes both steps and keeps the one of its lane.
template <class O, int L, int V>
std::uint32_t lucasVectors(const VectorCandidate* const* lane, const std::int64_t* d) {
  static_assert(L <= 2, "k from p + 1 in one word");
  static_assert(L <= kMaxResidueLimbs, "the candidate carries R and R^2 mod p");
  Modulus<O, L> modulus[V];
  SumModulus<O, L> lm[V];
  laneModuli<O, L, V>(lane, modulus, lm);
  const ModulusPerVector<O, L> m{modulus};
  // k = (p + 1) / 2^s with k odd, lane by lane; |D| and |Q| go into
  // Montgomery form together and take their signs after.
  std::uint64_t k[8 * V];
  int s[8 * V];
  alignas(64) std::uint64_t magnitude[2][8 * V];
  unsigned dNegative[V] = {};
  unsigned qNegative[V] = {};
  int maxBits = 0;
  int maxS = 0;
  for (int i = 0; i < 8 * V; ++i) {
    const VectorCandidate& c = *lane[i];
    assert(c.limbs == L && (L == 1 || c.p[1] < (std::uint64_t{1} << 12)));
    const std::uint64_t p = L == 1 ? c.p[0] : c.p[0] | c.p[L - 1] << kLimbBits;
    s[i] = std::countr_zero(p + 1);
    k[i] = (p + 1) >> s[i];
    maxBits = std::max(maxBits, 64 - std::countl_zero(k[i]));
    maxS = std::max(maxS, s[i]);
    const std::int64_t q = (1 - d[i]) / 4;
    magnitude[0][i] = static_cast<std::uint64_t>(d[i] < 0 ? -d[i] : d[i]);
    magnitude[1][i] = static_cast<std::uint64_t>(q < 0 ? -q : q);
    if (d[i] < 0) dNegative[i / 8] |= 1u << (i % 8);
    if (q < 0) qNegative[i / 8] |= 1u << (i % 8);
  }
  Num<O, L> dForm[V];
  Num<O, L> qForm[V];
  toMontgomery<O, L, V>(dForm, magnitude[0], m);
  toMontgomery<O, L, V>(qForm, magnitude[1], m);
  Num<O, L> u[V];
  Num<O, L> vv[V];
  Num<O, L> qk[V];
  for (int v = 0; v < V; ++v) {
    const Num<O, L> negD = subtractMod<O, L>(lm[v].zero, dForm[v], lm[v]);
    const Num<O, L> negQ = subtractMod<O, L>(lm[v].zero, qForm[v], lm[v]);
    for (int j = 0; j < L; ++j) {
      dForm[v].limb[j] = O::select(dNegative[v], dForm[v].limb[j], negD.limb[j]);
      qForm[v].limb[j] = O::select(qNegative[v], qForm[v].limb[j], negQ.limb[j]);
      qk[v].limb[j] = modulus[v].one[j];
    }
    u[v] = lm[v].zero;
    vv[v] = addMod<O, L>(qk[v], qk[v], lm[v]);
  }
  for (int bit = maxBits - 1; bit >= 0; --bit) {
    // U_2k = U_k V_k, V_2k = V_k^2 - 2 Q^k, Q^2k; then for a bit 1 U_2k+1 =
    // (U_2k + V_2k) / 2, V_2k+1 = (D U_2k + V_2k) / 2, Q^(2k+1).
    Num<O, L> uv[V];
    Num<O, L> square[V];
    Num<O, L> qq[V];
    montgomeryMultiply<O, L, V>(uv, u, vv, m);
    montgomerySquare<O, L, V>(square, vv, m);
    montgomerySquare<O, L, V>(qq, qk, m);
    Num<O, L> du[V];
    Num<O, L> qOdd[V];
    montgomeryMultiply<O, L, V>(du, dForm, uv, m);
    montgomeryMultiply<O, L, V>(qOdd, qq, qForm, m);
    for (int v = 0; v < V; ++v) {
      unsigned odd = 0;
      for (int i = 0; i < 8; ++i) odd |= static_cast<unsigned>(k[8 * v + i] >> bit & 1) << i;
      const Num<O, L> v2 = minusTwice<O, L>(square[v], qk[v], lm[v]);
      const Num<O, L> uOdd = halfMod<O, L>(sumOf<O, L>(uv[v], v2, lm[v]), lm[v]);
      const Num<O, L> vOdd = halfMod<O, L>(sumOf<O, L>(du[v], v2, lm[v]), lm[v]);
      for (int j = 0; j < L; ++j) {
        u[v].limb[j] = O::select(odd, uv[v].limb[j], uOdd.limb[j]);
        vv[v].limb[j] = O::select(odd, v2.limb[j], vOdd.limb[j]);
        qk[v].limb[j] = O::select(odd, qq[v].limb[j], qOdd[v].limb[j]);
      }
    }
  }
  // U_k = 0 or V_k = 0 passes; then V_(2^r k) = 0 for 1 <= r < s.
  std::uint32_t passes = 0;
  unsigned active[V];
  for (int v = 0; v < V; ++v) {
    const unsigned pass =
        zeroMod<O, L>(u[v], modulus[v], lm[v]) | zeroMod<O, L>(vv[v], modulus[v], lm[v]);
    passes |= static_cast<std::uint32_t>(pass) << (8 * v);
    active[v] = ~pass & 0xFF;
  }
  for (int r = 1; r < maxS; ++r) {
    Num<O, L> square[V];
    montgomerySquare<O, L, V>(square, vv, m);
    for (int v = 0; v < V; ++v) {
      unsigned going = 0;
      for (int i = 0; i < 8; ++i) going |= static_cast<unsigned>(r < s[8 * v + i]) << i;
      active[v] &= going;
      vv[v] = minusTwice<O, L>(square[v], qk[v], lm[v]);
      const unsigned zero = active[v] & zeroMod<O, L>(vv[v], modulus[v], lm[v]);
      passes |= static_cast<std::uint32_t>(zero) << (8 * v);
      active[v] &= ~zero;
    }
    montgomerySquare<O, L, V>(qk, qk, m);
  }
  return passes;
}

// The candidates lane[0..15], all of L limbs, with D in d[0..15], the first
// `used` (1..16) the call's own.
template <class O, int L>
std::uint32_t lucasEach(const VectorCandidate* const* lane, const std::int64_t* d, int used) {
  if (used > 8) return lucasVectors<O, L, 2>(lane, d);
  return lucasVectors<O, L, 1>(lane, d);
}

// The candidates lane[0..15], all of L limbs, the first `used` (1..16) the
// call's own.
template <class O, int L>
std::uint32_t strongToTwoEach(const VectorCandidate* const* lane, const std::int64_t* /*d*/,
                              int used) {
  if (used > 8) return strongToTwoVectors<O, L, 2>(lane);
  return strongToTwoVectors<O, L, 1>(lane);
}

}  // namespace primi::vector_kernels
