// The kernels of the vector witness tests, written once over the eight-lane
// operations O (IfmaLanes where the processor has IFMA, PortableLanes for the
// same results anywhere). A number of L limbs is L vectors: limb j of lane k is
// word k of vector j, so every lane makes its own Montgomery products and
// nothing crosses lanes. Every template here depends on O, so that the
// instantiations for the two kinds of lanes never meet: those of IfmaLanes
// are built for the vector unit, and those of PortableLanes for any
// processor. Included by the units that instantiate Kernels<O, L>
// and KernelParts<O, L> (vector_kernel_table.hpp) and by
// word_vector_kernels.hpp, and by nothing else.
//
// Bounds, with R = 2^(52 L) and 4p < R: limbs below 2^52 in every number
// handed from one routine to the next; values below 2p in and out of every
// product and square, hence without a final subtraction: (x y + M p) / R <
// (4p^2 + R p) / R < 2p. An accumulator of a product gathers at most 4L + 3
// terms below 2^52 (<= 71 at L = 17), so it stays below 2^59 without a carry
// until the end.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "engine/power_window.hpp"
#include "engine/vector_kernel_table.hpp"
#include "engine/witness_vector.hpp"

namespace primi::vector_kernels {

// The unroll counts of the kernels' loops, each the largest trip count of its
// kind of loop, so that every loop of a limb count runs as straight code.
inline constexpr int kUnrollLanes = 8;                           // the lanes of a vector
inline constexpr int kUnrollLimbs = kMaxVectorLimbs;             // the limbs of a number
inline constexpr int kUnrollCarryLimbs = kMaxVectorLimbs + 1;    // with the carry limb
inline constexpr int kUnrollProductLimbs = 2 * kMaxVectorLimbs;  // the limbs of a product
inline constexpr int kUnrollVectors = kGroupedVectors;           // the vectors side by side

template <class O, int L>
struct Num {
  typename O::Vec limb[L];
};

// The modulus and the Montgomery forms of 1 and p - 1, lane by lane.
template <class O, int L>
struct Modulus {
  typename O::Vec p[L];
  typename O::Vec inverse;  // -p^-1 mod 2^52
  typename O::Vec one[L];
  typename O::Vec minusOne[L];
  typename O::Vec rSquared[L];  // up to kMaxResidueLimbs limbs; unset above
  typename O::Vec s;            // p - 1 = 2^s d
  // f 2^52, f and f 2^-52 as doubles, f = 2^(52 (L - 1)) / p: the scales of
  // the quotient of a product by a limb (multiplyByLimb).
  typename O::Vec quotientHigh;
  typename O::Vec quotientScale;
  typename O::Vec quotientLow;
};

// f = 2^(52 (L - 1)) / p from the top three limbs of p[0..L-1], within
// 3 2^-53 of itself: the two sums and the quotient round once each in
// doubles, and the limbs below weigh less than 2^-100 of p.
template <int L>
double quotientScaleOf(const std::uint64_t* p) {
  double top = static_cast<double>(p[L - 1]);
  if constexpr (L >= 2) top += static_cast<double>(p[L - 2]) * 0x1p-52;
  if constexpr (L >= 3) top += static_cast<double>(p[L - 3]) * 0x1p-104;
  return 1.0 / top;
}

// The three scales of f, each a double in a word.
struct QuotientScales {
  std::uint64_t high;
  std::uint64_t scale;
  std::uint64_t low;
};

template <int L>
QuotientScales quotientScalesOf(const std::uint64_t* p) {
  const double f = quotientScaleOf<L>(p);
  return {std::bit_cast<std::uint64_t>(f * 0x1p52), std::bit_cast<std::uint64_t>(f),
          std::bit_cast<std::uint64_t>(f * 0x1p-52)};
}

// x + y with the carries taken up, for a sum below R.
template <class O, int L>
[[gnu::always_inline]] inline Num<O, L> addRaw(const Num<O, L>& x, const Num<O, L>& y) {
  Num<O, L> r;
  typename O::Vec carry = O::zero();
#pragma GCC unroll kUnrollLimbs
  for (int j = 0; j < L; ++j) {
    const typename O::Vec sum = O::add(O::add(x.limb[j], y.limb[j]), carry);
    carry = O::high12(sum);
    r.limb[j] = O::low52(sum);
  }
  return r;
}

// x - y for the limbs x[0..L-1] and y[0..L-1], and the lanes where it
// borrows (x < y).
template <class O, int L>
[[gnu::always_inline]] inline Num<O, L> subtractRaw(const typename O::Vec (&x)[L],
                                                    const typename O::Vec (&y)[L],
                                                    unsigned& borrows) {
  Num<O, L> r;
  typename O::Vec borrow = O::zero();
#pragma GCC unroll kUnrollLimbs
  for (int j = 0; j < L; ++j) {
    const typename O::Vec diff = O::sub(O::sub(x[j], y[j]), borrow);
    borrow = O::signBit(diff);
    r.limb[j] = O::low52(diff);
  }
  borrows = ~O::equal(borrow, O::zero()) & 0xFF;
  return r;
}

// m.one from m.p and the quotient scales, where the candidate does not
// carry it (above kMaxResidueLimbs limbs).
template <class O, int L>
void oneFromModulus(Modulus<O, L>& m);

// minusOne = p - one; one < p, so nothing borrows.
template <class O, int L>
void minusOneFromOne(Modulus<O, L>& m) {
  unsigned borrows = 0;
  const Num<O, L> r = subtractRaw<O, L>(m.p, m.one, borrows);
  assert(borrows == 0);
  for (int j = 0; j < L; ++j) m.minusOne[j] = r.limb[j];
}

// The same candidate in every lane.
template <class O, int L>
void broadcastModulus(const VectorCandidate& c, Modulus<O, L>& m) {
  for (int j = 0; j < L; ++j) m.p[j] = O::set1(c.p[j]);
  m.inverse = O::set1(c.pInverse);
  m.s = O::set1(static_cast<std::uint64_t>(c.s));
  const QuotientScales q = quotientScalesOf<L>(c.p.data());
  m.quotientHigh = O::set1(q.high);
  m.quotientScale = O::set1(q.scale);
  m.quotientLow = O::set1(q.low);
  if constexpr (L <= kMaxResidueLimbs) {
    for (int j = 0; j < L; ++j) {
      m.one[j] = O::set1(c.one[j]);
      m.rSquared[j] = O::set1(c.rSquared[j]);
    }
  } else {
    oneFromModulus(m);
  }
  minusOneFromOne(m);
}

// Up to this many limbs the copies lane by lane are a good part of a short
// power's work and are straight code; above they are loops, which cost
// nothing beside the products and keep the code short.
inline constexpr int kStraightLaneLimbs = 4;

// body(k) for the lanes k = 0..7, as straight code or as a loop.
template <int L, class Body>
[[gnu::always_inline]] inline void forEachLane(const Body& body) {
  if constexpr (L <= kStraightLaneLimbs) {
#pragma GCC unroll kUnrollLanes
    for (int k = 0; k < 8; ++k) body(k);
  } else {
#pragma GCC unroll 1
    for (int k = 0; k < 8; ++k) body(k);
  }
}

// Lane k from *lane[k], k = 0..7.
template <class O, int L>
void laneModulus(const VectorCandidate* const* lane, Modulus<O, L>& m) {
  alignas(64) std::uint64_t w[8];
  const auto gatherField = [&](auto field, typename O::Vec& to) {
    forEachLane<L>([&](int k) { w[k] = field(*lane[k]); });
    to = O::load(w);
  };
  for (int j = 0; j < L; ++j) {
    gatherField([j](const VectorCandidate& c) { return c.p[j]; }, m.p[j]);
    if constexpr (L <= kMaxResidueLimbs) {
      gatherField([j](const VectorCandidate& c) { return c.one[j]; }, m.one[j]);
      gatherField([j](const VectorCandidate& c) { return c.rSquared[j]; }, m.rSquared[j]);
    }
  }
  gatherField([](const VectorCandidate& c) { return c.pInverse; }, m.inverse);
  gatherField([](const VectorCandidate& c) { return static_cast<std::uint64_t>(c.s); }, m.s);
  alignas(64) std::uint64_t high[8];
  alignas(64) std::uint64_t scale[8];
  alignas(64) std::uint64_t low[8];
  forEachLane<L>([&](int k) {
    const QuotientScales q = quotientScalesOf<L>(lane[k]->p.data());
    high[k] = q.high;
    scale[k] = q.scale;
    low[k] = q.low;
  });
  m.quotientHigh = O::load(high);
  m.quotientScale = O::load(scale);
  m.quotientLow = O::load(low);
  if constexpr (L > kMaxResidueLimbs) oneFromModulus(m);
  minusOneFromOne(m);
}

// The moduli of V vectors side by side as the kernels take them, m[v] for
// vector v: one for all of them (the same candidate in every vector, and one
// vector of a candidate per lane, so that the two forms share the products of
// one vector), or one per vector. With one, m[v] is the same reference for
// every v: the vectors share the loads of its limbs.
template <class O, int L>
struct OneModulus {
  const Modulus<O, L>& m;
  const Modulus<O, L>& operator[](int) const { return m; }
};

template <class O, int L>
struct ModulusPerVector {
  const Modulus<O, L>* m;
  const Modulus<O, L>& operator[](int v) const { return m[v]; }
};

// r[0..L-1], limbs below 2^52, from the positions t[0..L] of a value in
// [0, R), each position in (-2^54, 2^54) (t[L] is what the limbs carry out,
// its negation), the carries limb by limb; or, inOnePass, first by one pass
// in which every limb takes the carry of the position below it alone: a
// limb leaves [0, 2^52) only where its low bits sit within a carry of an
// end (about 2^-50 of limbs here), and only then do the carries go limb by
// limb. Both give the one value in limbs below 2^52. The pass takes more
// operations but not the chain of 2L dependent steps: faster where one
// vector's chain of products bounds the power, slower where several
// vectors' products interleave.
template <class O, int L, bool inOnePass>
[[gnu::always_inline]] inline void carryLimbs(Num<O, L>& r, const typename O::Vec* t) {
  using Vec = typename O::Vec;
  Vec carry = O::zero();
  if constexpr (inOnePass) {
    Vec outside = O::zero();
#pragma GCC unroll kUnrollLimbs
    for (int j = 0; j < L; ++j) {
      r.limb[j] = O::add(O::low52(t[j]), carry);
      carry = O::shiftSigned52(t[j]);
      // Below 2^12 each: the sum is 0 just where every limb is in range.
      outside = O::add(outside, O::high12(r.limb[j]));
    }
    if (O::equal(outside, O::zero()) == 0xFF) {
      assert(O::equal(O::add(t[L], carry), O::zero()) == 0xFF);
      return;
    }
    carry = O::zero();
  }
#pragma GCC unroll kUnrollLimbs
  for (int j = 0; j < L; ++j) {
    const Vec sum = O::add(t[j], carry);
    carry = O::shiftSigned52(sum);
    r.limb[j] = O::low52(sum);
  }
  assert(O::equal(O::add(t[L], carry), O::zero()) == 0xFF);
}

// Carries the top positions L..2L-1 of a product, high[0..L-1], into
// r[0..L-1], limbs below 2^52. The value is below 2p < R, so nothing is
// carried out.
template <class O, int L>
[[gnu::always_inline]] inline void carryOut(Num<O, L>& r, const typename O::Vec* high) {
  typename O::Vec carry = O::zero();
#pragma GCC unroll kUnrollLimbs
  for (int j = 0; j < L; ++j) {
    const typename O::Vec sum = O::add(high[j], carry);
    carry = O::high12(sum);
    r.limb[j] = O::low52(sum);
  }
  assert(O::equal(carry, O::zero()) == 0xFF);
}

// What position i hands on to position i + 1 when the step of the reduction
// that clears it adds q p[0] to it: t + (q p[0] mod 2^52) is a multiple of
// 2^52, (t mod 2^52) + (q p[0] mod 2^52) being 0 or 2^52, 2^52 exactly when
// t mod 2^52 is not 0, so the carry is ceil(t / 2^52), formed from t alone
// (t < 2^59 here). The low product by p[0] is never made: it would only
// clear bits that no one reads, and it stood on the chain from one
// quotient limb to the next.
template <class O>
[[gnu::always_inline]] inline typename O::Vec clearedCarry(const typename O::Vec& t) {
  return O::high12(O::add(t, O::set1(kLimbMask52)));
}

// The Montgomery reduction of the 2L positions of t[v], whose value is below
// 4p^2 (with limbs of up to 2^59): r[v] = t[v] / R mod p, below 2p, for p of
// m[v]. Each iteration makes position i a multiple of 2^52 and hands its
// carry on. The steps are a chain, each quotient waiting for position i as
// the step before leaves it: its two terms q p[1] (low) and q p[0] (high)
// are formed side by side and added, not accumulated one after the other,
// which takes a multiply-add's latency off each step: squares of one vector
// 4% to 10% faster from 2 to 12 limbs and 6% at 16, about even at 13, 15
// and 17 and 2% to 4% slower at 14; where three vectors' squares interleave,
// as much faster from 6 to 12 limbs and at 16, about even elsewhere.
template <class O, int L, int V, class M>
[[gnu::always_inline]] inline void montgomeryReduce(Num<O, L> (&r)[V],
                                                    typename O::Vec (&t)[V][2 * L], const M& m) {
  using Vec = typename O::Vec;
#pragma GCC unroll kUnrollLimbs
  for (int i = 0; i < L; ++i) {
    Vec q[V];
    Vec next[V];
#pragma GCC unroll kUnrollVectors
    for (int v = 0; v < V; ++v) {
      q[v] = O::madd52lo(O::zero(), t[v][i], m[v].inverse);
      next[v] = O::add(t[v][i + 1], clearedCarry<O>(t[v][i]));
    }
#pragma GCC unroll kUnrollVectors
    for (int v = 0; v < V; ++v) {
      const Vec low = L >= 2 ? O::madd52lo(next[v], q[v], m[v].p[L >= 2 ? 1 : 0]) : next[v];
      t[v][i + 1] = O::add(low, O::madd52hi(O::zero(), q[v], m[v].p[0]));
#pragma GCC unroll kUnrollLimbs
      for (int j = 2; j < L; ++j) t[v][i + j] = O::madd52lo(t[v][i + j], q[v], m[v].p[j]);
#pragma GCC unroll kUnrollLimbs
      for (int j = 1; j < L; ++j) t[v][i + j + 1] = O::madd52hi(t[v][i + j + 1], q[v], m[v].p[j]);
    }
  }
#pragma GCC unroll kUnrollVectors
  for (int v = 0; v < V; ++v) carryOut<O, L>(r[v], t[v] + L);
}

// The positions acc[0..L] of a loop over rows or steps once position 0 is
// done: each moves down by one, and `next` comes in at the top.
template <class O, int L>
[[gnu::always_inline]] inline void shiftPositions(typename O::Vec (&acc)[L + 1],
                                                  typename O::Vec next) {
#pragma GCC unroll kUnrollLimbs
  for (int k = 0; k < L; ++k) acc[k] = acc[k + 1];
  acc[L] = next;
}

// What montgomeryReduce gives, as a loop over its steps that keeps the L + 1
// positions a step reaches in registers and moves them down by one after
// each step, taking the next position of t from memory.
template <class O, int L, int V, class M>
[[gnu::always_inline]] inline void montgomeryReduceRows(Num<O, L> (&r)[V],
                                                        const typename O::Vec (&t)[V][2 * L],
                                                        const M& m) {
  using Vec = typename O::Vec;
  Vec acc[V][L + 1];
#pragma GCC unroll kUnrollVectors
  for (int v = 0; v < V; ++v) {
#pragma GCC unroll kUnrollCarryLimbs
    for (int k = 0; k <= L; ++k) acc[v][k] = t[v][k];
  }
#pragma GCC unroll 1
  for (int i = 0; i < L; ++i) {
    Vec q[V];
#pragma GCC unroll kUnrollVectors
    for (int v = 0; v < V; ++v) {
      q[v] = O::madd52lo(O::zero(), acc[v][0], m[v].inverse);
      acc[v][1] = O::add(acc[v][1], clearedCarry<O>(acc[v][0]));
    }
#pragma GCC unroll kUnrollVectors
    for (int v = 0; v < V; ++v) {
      acc[v][1] =
          O::add(O::madd52lo(acc[v][1], q[v], m[v].p[1]), O::madd52hi(O::zero(), q[v], m[v].p[0]));
#pragma GCC unroll kUnrollLimbs
      for (int j = 2; j < L; ++j) acc[v][j] = O::madd52lo(acc[v][j], q[v], m[v].p[j]);
#pragma GCC unroll kUnrollLimbs
      for (int j = 1; j < L; ++j) acc[v][j + 1] = O::madd52hi(acc[v][j + 1], q[v], m[v].p[j]);
      // Position i + L + 1 comes from t.
      shiftPositions<O, L>(acc[v], i + L + 1 < 2 * L ? t[v][i + L + 1] : O::zero());
    }
  }
#pragma GCC unroll kUnrollVectors
  for (int v = 0; v < V; ++v) carryOut<O, L>(r[v], acc[v] + 0);
}

// Up to this many limbs a product is straight code. Above, it is a loop over
// its rows that keeps the L + 1 positions a row reaches in registers and moves
// them down by one after each row: as fast (from 6 to 8 limbs, where only the
// form with a candidate per lane multiplies in its loop, as fast or faster),
// a fraction of the code, and spilled less.
inline constexpr int kStraightLimbs = 5;

// The product of multiplyBody as a loop over its rows: position i + k of t[v]
// is acc[v][k] in row i.
template <class O, int L, int V, class M>
[[gnu::always_inline]] inline void multiplyRows(Num<O, L> (&r)[V], const Num<O, L> (&x)[V],
                                                const Num<O, L> (&y)[V], const M& m) {
  using Vec = typename O::Vec;
  Vec acc[V][L + 1];
#pragma GCC unroll kUnrollVectors
  for (int v = 0; v < V; ++v) {
#pragma GCC unroll kUnrollCarryLimbs
    for (int k = 0; k <= L; ++k) acc[v][k] = O::zero();
  }
#pragma GCC unroll 1
  for (int i = 0; i < L; ++i) {
    Vec q[V];
#pragma GCC unroll kUnrollVectors
    for (int v = 0; v < V; ++v) {
      const Vec yi = y[v].limb[i];
#pragma GCC unroll kUnrollLimbs
      for (int j = 0; j < L; ++j) acc[v][j] = O::madd52lo(acc[v][j], x[v].limb[j], yi);
      q[v] = O::madd52lo(O::zero(), acc[v][0], m[v].inverse);
#pragma GCC unroll kUnrollLimbs
      for (int j = 0; j < L; ++j) acc[v][j + 1] = O::madd52hi(acc[v][j + 1], x[v].limb[j], yi);
      acc[v][1] = O::add(acc[v][1], clearedCarry<O>(acc[v][0]));
    }
#pragma GCC unroll kUnrollVectors
    for (int v = 0; v < V; ++v) {
#pragma GCC unroll kUnrollLimbs
      for (int j = 1; j < L; ++j) acc[v][j] = O::madd52lo(acc[v][j], q[v], m[v].p[j]);
#pragma GCC unroll kUnrollLimbs
      for (int j = 0; j < L; ++j) acc[v][j + 1] = O::madd52hi(acc[v][j + 1], q[v], m[v].p[j]);
      // Position i + L + 1 has no terms yet.
      shiftPositions<O, L>(acc[v], O::zero());
    }
  }
#pragma GCC unroll kUnrollVectors
  for (int v = 0; v < V; ++v) carryOut<O, L>(r[v], acc[v] + 0);
}

// r[v] = x[v] y[v] / R mod p, below 2p, for p of m[v] and x[v], y[v] below 2p
// (or x[v] below R and y[v] below p); r may be x or y.
template <class O, int L, int V, class M>
[[gnu::always_inline]] inline void multiplyBody(Num<O, L> (&r)[V], const Num<O, L> (&x)[V],
                                                const Num<O, L> (&y)[V], const M& m) {
  if constexpr (L > kStraightLimbs) {
    multiplyRows<O, L, V, M>(r, x, y, m);
    return;
  }
  using Vec = typename O::Vec;
  Vec t[V][2 * L];
#pragma GCC unroll kUnrollVectors
  for (int v = 0; v < V; ++v) {
#pragma GCC unroll kUnrollProductLimbs
    for (int k = 0; k < 2 * L; ++k) t[v][k] = O::zero();
  }
  // The whole product, then its reduction: the quotients' chain then finds
  // every position it reads complete but for its own terms.
#pragma GCC unroll kUnrollVectors
  for (int v = 0; v < V; ++v) {
#pragma GCC unroll kUnrollLimbs
    for (int i = 0; i < L; ++i) {
      const Vec yi = y[v].limb[i];
#pragma GCC unroll kUnrollLimbs
      for (int j = 0; j < L; ++j) t[v][i + j] = O::madd52lo(t[v][i + j], x[v].limb[j], yi);
#pragma GCC unroll kUnrollLimbs
      for (int j = 0; j < L; ++j) t[v][i + j + 1] = O::madd52hi(t[v][i + j + 1], x[v].limb[j], yi);
    }
  }
  montgomeryReduce<O, L, V, M>(r, t, m);
}

// Whether a square's reduction is montgomeryReduceRows: above kStraightLimbs,
// where the 2L positions of its V vectors outgrow the registers. Where they
// spill, the loop is as fast (6 to 8 limbs by two and three vectors, 13 to 16
// by one) in a third of the code; where they fit, from 9 to 12 limbs by one
// vector, it took 5% to 7% longer, and at 4 and 5 limbs 2% longer.
constexpr bool reduceInRows(int limbs, int vectors) {
  return limbs > kStraightLimbs && 2 * limbs * vectors > 24;
}

// r[v] = x[v]^2 / R mod p, below 2p, for p of m[v] and x[v] below 2p; r may
// be x. The products of two different limbs are formed once and doubled.
template <class O, int L, int V, class M>
[[gnu::always_inline]] inline void squareBody(Num<O, L> (&r)[V], const Num<O, L> (&x)[V],
                                              const M& m) {
  using Vec = typename O::Vec;
  Vec t[V][2 * L];
#pragma GCC unroll kUnrollVectors
  for (int v = 0; v < V; ++v) {
#pragma GCC unroll kUnrollProductLimbs
    for (int k = 0; k < 2 * L; ++k) t[v][k] = O::zero();
#pragma GCC unroll kUnrollLimbs
    for (int i = 0; i < L; ++i) {
#pragma GCC unroll kUnrollLimbs
      for (int j = i + 1; j < L; ++j) {
        t[v][i + j] = O::madd52lo(t[v][i + j], x[v].limb[i], x[v].limb[j]);
        t[v][i + j + 1] = O::madd52hi(t[v][i + j + 1], x[v].limb[i], x[v].limb[j]);
      }
    }
#pragma GCC unroll kUnrollProductLimbs
    for (int k = 1; k < 2 * L; ++k) t[v][k] = O::add(t[v][k], t[v][k]);
#pragma GCC unroll kUnrollLimbs
    for (int i = 0; i < L; ++i) {
      t[v][2 * i] = O::madd52lo(t[v][2 * i], x[v].limb[i], x[v].limb[i]);
      t[v][2 * i + 1] = O::madd52hi(t[v][2 * i + 1], x[v].limb[i], x[v].limb[i]);
    }
  }
  if constexpr (reduceInRows(L, V)) {
    montgomeryReduceRows<O, L, V, M>(r, t, m);
  } else {
    montgomeryReduce<O, L, V, M>(r, t, m);
  }
}

// Up to O::kInlineLimbs limbs a product is built into its caller (see the
// lanes). Above, one copy of each product is called from every use, which
// measured as fast as the copies built into each (faster where they crowd
// the code) and builds in a fraction of the time.
template <class O, int L, int V, class M>
[[gnu::noinline]] void multiplyCalled(Num<O, L> (&r)[V], const Num<O, L> (&x)[V],
                                      const Num<O, L> (&y)[V], const M& m) {
  multiplyBody<O, L, V, M>(r, x, y, m);
}

template <class O, int L, int V, class M>
[[gnu::noinline]] void squareCalled(Num<O, L> (&r)[V], const Num<O, L> (&x)[V], const M& m) {
  squareBody<O, L, V, M>(r, x, m);
}

template <class O, int L, int V, class M>
[[gnu::always_inline]] inline void montgomeryMultiply(Num<O, L> (&r)[V], const Num<O, L> (&x)[V],
                                                      const Num<O, L> (&y)[V], const M& m) {
  if constexpr (L <= O::kInlineLimbs) {
    multiplyBody<O, L, V, M>(r, x, y, m);
  } else {
    multiplyCalled<O, L, V, M>(r, x, y, m);
  }
}

template <class O, int L, int V, class M>
[[gnu::always_inline]] inline void montgomerySquare(Num<O, L> (&r)[V], const Num<O, L> (&x)[V],
                                                    const M& m) {
  if constexpr (L <= O::kInlineLimbs) {
    squareBody<O, L, V, M>(r, x, m);
  } else {
    squareCalled<O, L, V, M>(r, x, m);
  }
}

// The products of the windows' loops, built in up to O::kLoopInlineLimbs
// limbs, and at that many only where at most two vectors go side by side:
// the three vectors of the same candidate at 4 limbs measured as fast with
// the products called, at 3 limbs 3% to 9% slower.
template <class O>
constexpr bool loopInlined(int limbs, int vectors) {
  return limbs < O::kLoopInlineLimbs || (limbs == O::kLoopInlineLimbs && vectors <= 2);
}

template <class O, int L, int V, class M>
[[gnu::always_inline]] inline void loopMultiply(Num<O, L> (&r)[V], const Num<O, L> (&x)[V],
                                                const Num<O, L> (&y)[V], const M& m) {
  if constexpr (loopInlined<O>(L, V)) {
    multiplyBody<O, L, V, M>(r, x, y, m);
  } else {
    montgomeryMultiply<O, L, V, M>(r, x, y, m);
  }
}

template <class O, int L, int V, class M>
[[gnu::always_inline]] inline void loopSquare(Num<O, L> (&r)[V], const Num<O, L> (&x)[V],
                                              const M& m) {
  if constexpr (loopInlined<O>(L, V)) {
    squareBody<O, L, V, M>(r, x, m);
  } else {
    montgomerySquare<O, L, V, M>(r, x, m);
  }
}

// x[v] = x[v] a[v] mod p lane by lane, below 2p, for p of m[v], x[v] below
// 2p and a[v] below 2^48 (a witness has at most 14 digits): one limb, so that
// the product T = x a has L + 1 positions and T - q p takes 4L multiply-adds
// where a Montgomery product takes 4L^2 + L, and no factor 2^-52 comes in:
// the Montgomery form stays as it was. The quotient q comes from the top
// three positions in doubles: each position is below 2^53 and t[j] 2^(52 j)
// <= T < 2^49 p, so every term of the estimate is below 2^49 and its three
// fused steps round by less than 3 2^-5, f (off by 3 2^-53 of itself) adds
// less than 3/16, and the positions below weigh less than 2^-48: the
// estimate is within 1/2 of T/p - 1/2, hence q <= T/p and q > T/p - 2, and
// 0 <= T - q p < 2p. Its carries go as carryLimbs takes them with inOnePass.
template <class O, int L, int V, class M, bool inOnePass>
[[gnu::always_inline]] inline void multiplyByLimbBody(Num<O, L> (&x)[V],
                                                      const typename O::Vec (&a)[V], const M& m) {
  using Vec = typename O::Vec;
#pragma GCC unroll kUnrollVectors
  for (int v = 0; v < V; ++v) {
    Vec t[L + 1];
    t[0] = O::madd52lo(O::zero(), x[v].limb[0], a[v]);
#pragma GCC unroll kUnrollLimbs
    for (int j = 1; j < L; ++j) {
      t[j] = O::madd52hi(O::madd52lo(O::zero(), x[v].limb[j], a[v]), x[v].limb[j - 1], a[v]);
    }
    t[L] = O::madd52hi(O::zero(), x[v].limb[L - 1], a[v]);
    const Vec q = O::quotient(t[L], t[L - 1], L >= 2 ? t[L >= 2 ? L - 2 : 0] : O::zero(),
                              m[v].quotientHigh, m[v].quotientScale, m[v].quotientLow);
    // T - q p position by position, each above -2^53, then the borrows.
    t[0] = O::sub(t[0], O::madd52lo(O::zero(), q, m[v].p[0]));
#pragma GCC unroll kUnrollLimbs
    for (int j = 1; j < L; ++j) {
      t[j] = O::sub(t[j], O::madd52hi(O::madd52lo(O::zero(), q, m[v].p[j]), q, m[v].p[j - 1]));
    }
    t[L] = O::sub(t[L], O::madd52hi(O::zero(), q, m[v].p[L - 1]));
    carryLimbs<O, L, inOnePass>(x[v], t);
  }
}

template <class O, int L, int V, class M, bool inOnePass>
[[gnu::noinline]] void multiplyByLimbCalled(Num<O, L> (&x)[V], const typename O::Vec (&a)[V],
                                            const M& m) {
  multiplyByLimbBody<O, L, V, M, inOnePass>(x, a, m);
}

// From kCalledLimbProductFrom limbs a product by a limb is called: the
// squares beside it are called there too, so its operands are in memory
// either way.
inline constexpr int kCalledLimbProductFrom = 6;

template <class O, int L, int V, class M, bool inOnePass = false>
[[gnu::always_inline]] inline void multiplyByLimb(Num<O, L> (&x)[V], const typename O::Vec (&a)[V],
                                                  const M& m) {
  if constexpr (L >= kCalledLimbProductFrom && L > O::kInlineLimbs) {
    multiplyByLimbCalled<O, L, V, M, inOnePass>(x, a, m);
  } else {
    multiplyByLimbBody<O, L, V, M, inOnePass>(x, a, m);
  }
}

// The value below p of x below 2p.
template <class O, int L>
Num<O, L> belowP(const Num<O, L>& x, const Modulus<O, L>& m) {
  unsigned belowModulus = 0;
  const Num<O, L> diff = subtractRaw<O, L>(x.limb, m.p, belowModulus);
  Num<O, L> r;
  for (int j = 0; j < L; ++j) r.limb[j] = O::select(belowModulus, diff.limb[j], x.limb[j]);
  return r;
}

// R mod p = 2^(52 L - 54) 2^27 2^27 mod p, the first factor below p (p is
// odd and has at least 52 (L - 1) - 1 bits) and the others limbs, then below
// p: two products by a limb in place of a long division per candidate.
template <class O, int L>
void oneFromModulus(Modulus<O, L>& m) {
  static_assert(L >= 2);
  Num<O, L> x[1];
  for (int j = 0; j < L; ++j) x[0].limb[j] = O::zero();
  x[0].limb[L - 2] = O::set1(std::uint64_t{1} << (kLimbBits - 2));
  const typename O::Vec factor[1] = {O::set1(std::uint64_t{1} << 27)};
  const OneModulus<O, L> one{m};
  multiplyByLimb<O, L, 1>(x, factor, one);
  multiplyByLimb<O, L, 1>(x, factor, one);
  const Num<O, L> r = belowP<O, L>(x[0], m);
  for (int j = 0; j < L; ++j) m.one[j] = r.limb[j];
}

template <class O, int L>
unsigned equalNum(const Num<O, L>& x, const typename O::Vec* c) {
  unsigned all = 0xFF;
  for (int j = 0; j < L; ++j) all &= O::equal(x.limb[j], c[j]);
  return all;
}

// a[v] (words of lane k: a[v][k] < R) in Montgomery form: a R mod p, below 2p,
// for p of m[v].
template <class O, int L, int V, class M>
void toMontgomery(Num<O, L> (&x)[V], const std::uint64_t* a, const M& m) {
  Num<O, L> plain[V];
  Num<O, L> r2[V];
  for (int v = 0; v < V; ++v) {
    plain[v].limb[0] = O::load(a + 8 * v);
    for (int j = 1; j < L; ++j) plain[v].limb[j] = O::zero();
    for (int j = 0; j < L; ++j) r2[v].limb[j] = m[v].rSquared[j];
  }
  montgomeryMultiply<O, L, V, M>(x, plain, r2, m);
}

// The bases a[v] (words of lane k, below 2^48) in Montgomery form: a R mod
// p, below 2p, for p of m[v]. Above kMaxResidueLimbs as R mod p
// times the limb a (multiplyByLimb), so that those candidates need no R^2
// mod p; up to it by the product with R^2 mod p, whose shorter chain counts
// in the short powers of small candidates.
template <class O, int L, int V, class M>
void basesToMontgomery(Num<O, L> (&x)[V], const std::uint64_t* a, const M& m) {
  if constexpr (L <= kMaxResidueLimbs) {
    toMontgomery<O, L, V>(x, a, m);
  } else {
    typename O::Vec base[V];
    for (int v = 0; v < V; ++v) {
      base[v] = O::load(a + 8 * v);
      for (int j = 0; j < L; ++j) x[v].limb[j] = m[v].one[j];
    }
    multiplyByLimb<O, L, V>(x, base, m);
  }
}

// x[v] out of Montgomery form: x R^-1 mod p, below p, for p of m[v].
template <class O, int L, int V, class M>
void fromMontgomery(Num<O, L> (&x)[V], const M& m) {
  Num<O, L> unit[V];
  for (int v = 0; v < V; ++v) {
    unit[v].limb[0] = O::set1(1);
    for (int j = 1; j < L; ++j) unit[v].limb[j] = O::zero();
  }
  montgomeryMultiply<O, L, V, M>(x, x, unit, m);
  for (int v = 0; v < V; ++v) x[v] = belowP<O, L>(x[v], m[v]);
}

// Bit i of the candidate's d. (On O, as everything here, so that the
// copies for the two kinds of lanes never meet.)
template <class O>
int dBit(const VectorCandidate& c, int i) {
  return static_cast<int>(c.d[static_cast<std::size_t>(i >> 6)] >> (i & 63) & 1);
}

// The largest of a field of the candidates lane[0..count-1]: the bits of d
// that all lanes square through, or the squarings of s that all run.
template <class O>
int largestOfLanes(const VectorCandidate* const* lane, int count, int VectorCandidate::*field) {
  int largest = 0;
  for (int k = 0; k < count; ++k) largest = lane[k]->*field > largest ? lane[k]->*field : largest;
  return largest;
}

inline constexpr int kMaxSlidingWidth = 5;
inline constexpr int kMaxSlidingEntries = 1 << (kMaxSlidingWidth - 1);  // odd powers a .. a^31
inline constexpr int kMaxFixedWidth = 5;
inline constexpr int kMaxFixedEntries = 1 << kMaxFixedWidth;  // powers 1 .. a^31

// The same exponent d in every lane: x[v] = a[v]^d in Montgomery form, below
// 2p, by a sliding window over the bits of d from the top.
template <class O, int L, int V, class M>
void powerSame(Num<O, L> (&x)[V], const std::uint64_t* a, const VectorCandidate& c, const M& m) {
  assert(c.dBits >= 1 && c.dBits <= 64 * kMaxCandidateWords);
  const int w = slidingWindowWidth(c.dBits, kMaxSlidingWidth);
  assert(w >= 1 && (1 << (w - 1)) <= kMaxSlidingEntries);
  const int entries = 1 << (w - 1);
  Num<O, L> table[kMaxSlidingEntries][V];  // table[e] = a^(2e + 1)
  basesToMontgomery<O, L, V>(table[0], a, m);
  if (entries > 1) {
    Num<O, L> square[V];
    montgomerySquare<O, L, V>(square, table[0], m);
    for (int e = 1; e < entries; ++e) {
      montgomeryMultiply<O, L, V>(table[e], table[e - 1], square, m);
    }
  }
  const auto bit = [&c](int i) { return dBit<O>(c, i); };
  assert(bit(c.dBits - 1) == 1);
  bool first = true;
  for (int i = c.dBits - 1; i >= 0;) {
    if (bit(i) == 0) {
      loopSquare<O, L, V>(x, x, m);
      --i;
      continue;
    }
    // The window i down to low ends in a 1 bit.
    int low = i - w + 1 < 0 ? 0 : i - w + 1;
    while (bit(low) == 0) ++low;
    int digit = 0;
    for (int k = i; k >= low; --k) digit = 2 * digit + bit(k);
    if (first) {
      for (int v = 0; v < V; ++v) x[v] = table[digit >> 1][v];
      first = false;
    } else {
      for (int k = i; k >= low; --k) loopSquare<O, L, V>(x, x, m);
      loopMultiply<O, L, V>(x, x, table[digit >> 1], m);
    }
    i = low - 1;
  }
}

// What powerSame gives, left to right by the bits of d with the products by
// the base as products by a limb (multiplyByLimb): the bases below 2^48.
template <class O, int L, int V, class M>
void powerSameByLimb(Num<O, L> (&x)[V], const std::uint64_t* a, const VectorCandidate& c,
                     const M& m) {
  assert(c.dBits >= 1 && c.dBits <= 64 * kMaxCandidateWords);
  typename O::Vec base[V];
  for (int v = 0; v < V; ++v) {
    base[v] = O::load(a + 8 * v);
    for (int j = 0; j < L; ++j) x[v].limb[j] = m[v].one[j];
  }
  multiplyByLimb<O, L, V>(x, base, m);
  const auto bit = [&c](int i) { return dBit<O>(c, i); };
  assert(bit(c.dBits - 1) == 1);
  for (int i = c.dBits - 2; i >= 0; --i) {
    loopSquare<O, L, V>(x, x, m);
    if (bit(i) != 0) multiplyByLimb<O, L, V>(x, base, m);
  }
}

// What powerEach gives for the vectors x[0..vectors-1] (1 or 2) of eight
// candidates each, lane[8v..8v + 7] those of vector v and m[v] their moduli,
// left to right by the bits of every d at once: a lane whose bit is 0
// multiplies by 1, so that all lanes square together, and the products by
// the bases are products by a limb (multiplyByLimb): the bases below 2^48.
// Each square is one vector's alone, but the vectors' squares and products
// by a limb are taken in turns, as in powerSameByLimbInTurns.
template <class O, int L>
void powerEachByLimbInTurns(Num<O, L> (&x)[2][1], const std::uint64_t* a,
                            const VectorCandidate* const* lane, int vectors,
                            const Modulus<O, L>* m) {
  assert(vectors >= 1 && vectors <= 2);
  const int maxBits = largestOfLanes<O>(lane, 8 * vectors, &VectorCandidate::dBits);
  typename O::Vec base[2];
  for (int v = 0; v < vectors; ++v) {
    base[v] = O::load(a + 8 * v);
    for (int j = 0; j < L; ++j) x[v][0].limb[j] = m[v].one[j];
  }
  const typename O::Vec unit = O::set1(1);
  for (int i = maxBits - 1; i >= 0; --i) {
    if (i != maxBits - 1) {
      for (int v = 0; v < vectors; ++v) {
        montgomerySquare<O, L, 1>(x[v], x[v], OneModulus<O, L>{m[v]});
      }
    }
    const int word = i >> 6;
    const int shift = i & 63;
    for (int v = 0; v < vectors; ++v) {
      unsigned bits = 0;
      forEachLane<L>([&](int k) {
        bits |= static_cast<unsigned>(lane[8 * v + k]->d[word] >> shift & 1) << k;
      });
      const typename O::Vec factor[1] = {O::select(bits, unit, base[v])};
      multiplyByLimb<O, L, 1, OneModulus<O, L>, true>(x[v], factor, OneModulus<O, L>{m[v]});
    }
  }
}

// A different exponent in each lane: x[v] = a^d(8v + k) in lane k of vector v,
// lane[8v + k] its candidate and m[v] its vector's moduli, in Montgomery form,
// below 2p, by a fixed window aligned on bit 0 of every d, so that all lanes
// square together; each lane reads its own power from the table.
template <class O, int L, int V, class M>
void powerEach(Num<O, L> (&x)[V], const std::uint64_t* a, const VectorCandidate* const* lane,
               const M& m) {
  const int maxBits = largestOfLanes<O>(lane, 8 * V, &VectorCandidate::dBits);
  const int w = fixedWindowWidth(maxBits, kMaxFixedWidth);
  assert(w >= 1 && (1 << w) <= kMaxFixedEntries);
  const int entries = 1 << w;
  // table[e][v][j][k]: limb j of a^e in lane k of vector v, in words, so that
  // each lane reads its own entry by plain loads: a gather of eight words
  // costs more.
  alignas(64) std::uint64_t table[kMaxFixedEntries][V][L][8];
  const auto put = [&table](int e, const Num<O, L>(&from)[V]) {
    for (int v = 0; v < V; ++v) {
      for (int j = 0; j < L; ++j) O::store(table[e][v][j], from[v].limb[j]);
    }
  };
  Num<O, L> power[V];
  Num<O, L> base[V];
  for (int v = 0; v < V; ++v) {
    for (int j = 0; j < L; ++j) power[v].limb[j] = m[v].one[j];
  }
  put(0, power);
  basesToMontgomery<O, L, V>(base, a, m);
  put(1, base);
  for (int e = 2; e < entries; ++e) {
    if (e % 2 == 0) {
      Num<O, L> half[V];
      for (int v = 0; v < V; ++v) {
        for (int j = 0; j < L; ++j) half[v].limb[j] = O::load(table[e / 2][v][j]);
      }
      montgomerySquare<O, L, V>(power, half, m);
    } else {
      montgomeryMultiply<O, L, V>(power, power, base, m);
    }
    put(e, power);
  }
  // Lane k of the factor of vector v: entry digit(8v + k) of the window's
  // digits.
  const auto lookUp = [&](Num<O, L>(&to)[V], int window) {
    const int pos = window * w;
    const int word = pos >> 6;
    const int shift = pos & 63;
    alignas(64) std::uint64_t factor[V][L][8];
    for (int v = 0; v < V; ++v) {
      forEachLane<L>([&](int k) {
        const auto& d = lane[8 * v + k]->d;
        std::uint64_t bits = d[word] >> shift;
        if (shift + w > 64 && word + 1 < kMaxCandidateWords) bits |= d[word + 1] << (64 - shift);
        const auto digit = static_cast<int>(bits & ((std::uint64_t{1} << w) - 1));
        for (int j = 0; j < L; ++j) factor[v][j][k] = table[digit][v][j][k];
      });
      for (int j = 0; j < L; ++j) to[v].limb[j] = O::load(factor[v][j]);
    }
  };
  const int windows = (maxBits + w - 1) / w;
  lookUp(x, windows - 1);
  for (int window = windows - 2; window >= 0; --window) {
    // The factor does not wait for x: its loads go ahead of the squares.
    Num<O, L> factor[V];
    lookUp(factor, window);
    for (int k = 0; k < w; ++k) loopSquare<O, L, V>(x, x, m);
    loopMultiply<O, L, V>(x, x, factor, m);
  }
}

// A candidate per vector, eight bases of it in its lanes: x[v] = a[8v + k]^d
// in lane k, d of cand[v] and m[v] its moduli, in Montgomery form, below 2p,
// by a fixed window aligned on bit 0 of every d, so that all vectors square
// together. The digit of a window is the vector's, so each vector reads its
// entry of the table by plain vector loads, and no branch follows the bits
// of d.
template <class O, int L, int V, class M>
void powerPerVector(Num<O, L> (&x)[V], const std::uint64_t* a, const VectorCandidate* const* cand,
                    const M& m) {
  int maxBits = 0;
  for (int v = 0; v < V; ++v) maxBits = cand[v]->dBits > maxBits ? cand[v]->dBits : maxBits;
  const int w = fixedWindowWidth(maxBits, kMaxFixedWidth);
  assert(w >= 1 && (1 << w) <= kMaxFixedEntries);
  const int entries = 1 << w;
  Num<O, L> table[kMaxFixedEntries][V];  // table[e][v] = a^e
  for (int v = 0; v < V; ++v) {
    for (int j = 0; j < L; ++j) table[0][v].limb[j] = m[v].one[j];
  }
  basesToMontgomery<O, L, V>(table[1], a, m);
  for (int e = 2; e < entries; ++e) {
    if (e % 2 == 0) {
      montgomerySquare<O, L, V>(table[e], table[e / 2], m);
    } else {
      montgomeryMultiply<O, L, V>(table[e], table[e - 1], table[1], m);
    }
  }
  const auto digit = [&](int v, int window) {
    const int pos = window * w;
    const int word = pos >> 6;
    const int shift = pos & 63;
    const auto& d = cand[v]->d;
    std::uint64_t bits = d[word] >> shift;
    if (shift + w > 64 && word + 1 < kMaxCandidateWords) bits |= d[word + 1] << (64 - shift);
    return static_cast<int>(bits & ((std::uint64_t{1} << w) - 1));
  };
  const int windows = (maxBits + w - 1) / w;
  for (int v = 0; v < V; ++v) x[v] = table[digit(v, windows - 1)][v];
  for (int window = windows - 2; window >= 0; --window) {
    Num<O, L> factor[V];
#pragma GCC unroll kUnrollVectors
    for (int v = 0; v < V; ++v) factor[v] = table[digit(v, window)][v];
#pragma GCC unroll 1
    for (int k = 0; k < w; ++k) loopSquare<O, L, V>(x, x, m);
    loopMultiply<O, L, V>(x, x, factor, m);
  }
}

// The checks of the strong test on x[v] = a^d (Montgomery form, below 2p), with
// s(k) in lane k of m[v].s and at most maxS: bit k of pass[v] is set when lane
// k passes. x = 1 or -1 passes; then each square that is -1 passes and one that
// is 1 fails at once, since every later square is 1 too. The s-th square,
// a^(p - 1), is never -1 (that needs 2^(s+1) | q - 1 for every prime q | p,
// hence p = 1 mod 2^(s+1)), so s - 1 squarings decide.
template <class O, int L, int V, class M>
void squaringPhase(Num<O, L> (&x)[V], const M& m, int maxS, unsigned (&pass)[V]) {
  unsigned active[V];
  unsigned anyActive = 0;
  for (int v = 0; v < V; ++v) {
    const Num<O, L> y = belowP<O, L>(x[v], m[v]);
    pass[v] = equalNum<O, L>(y, m[v].one) | equalNum<O, L>(y, m[v].minusOne);
    active[v] = ~pass[v] & 0xFF;
    anyActive |= active[v];
  }
  for (int r = 1; r < maxS && anyActive != 0; ++r) {
    montgomerySquare<O, L, V>(x, x, m);
    anyActive = 0;
    const typename O::Vec round = O::set1(static_cast<std::uint64_t>(r));
    for (int v = 0; v < V; ++v) {
      active[v] &= O::below(round, m[v].s);
      const Num<O, L> y = belowP<O, L>(x[v], m[v]);
      const unsigned minusOne = equalNum<O, L>(y, m[v].minusOne);
      pass[v] |= active[v] & minusOne;
      active[v] &= ~(minusOne | equalNum<O, L>(y, m[v].one));
      anyActive |= active[v];
    }
  }
}

// From this many limbs the powers go by the bits of d with products by a
// limb (powerSameByLimb, powerEachByLimbInTurns), below by the windows. The
// products by a limb cost about 10L operations against the windows' 4L^2 +
// L, but come once per bit 1 of d (once per bit with a candidate per lane)
// against about once per w + 1 bits, and their quotient is a chain of
// dependent steps: with the same candidate they measured even up to 5 limbs
// and 4% to 20% faster from 6; with a candidate per lane, their carries in
// one pass, 3% to 9% slower from 6 to 8 limbs, even at 9 and 4% to 10%
// faster from 10 to 16, and from 9 limbs two vectors' powers go in turns.
inline constexpr int kLimbPowerSameFrom = 6;
inline constexpr int kLimbPowerEachFrom = 9;

// How many vectors of eight bases go side by side at L limbs: where L is small
// a product is a short chain of dependent multiply-adds, and several
// independent ones keep the multiplier busy. Up to 8 limbs all three vectors
// of 24 bases go together: two and then one alone took a fifth longer from 6
// to 10 limbs, for the one's chain; from 9 limbs the three spill, and took
// longer than one after the other, and at 11 and 12 limbs two and then one
// took 8% less than one at a time. Where two or fewer go together, the
// vectors' powers go in turns (testSame).
constexpr int sideBySide(int limbs) {
  return limbs <= 8 ? 3 : limbs <= 12 ? 2 : 1;
}

// power[8v + k][0..L-1] = lane k of x[v], for x[v] out of Montgomery form.
template <class O, int L, int V>
void storePowers(const Num<O, L> (&x)[V], VectorPower* power) {
  for (int v = 0; v < V; ++v) {
    for (int j = 0; j < L; ++j) {
      alignas(64) std::uint64_t w[8];
      O::store(w, x[v].limb[j]);
      forEachLane<L>([&](int k) { power[8 * v + k][j] = w[k]; });
    }
  }
}

// Bit 8v + k: bit k of pass[v].
template <class O, int V>
std::uint32_t passMask(const unsigned (&pass)[V]) {
  std::uint32_t mask = 0;
  for (int v = 0; v < V; ++v) mask |= static_cast<std::uint32_t>(pass[v]) << (8 * v);
  return mask;
}

// What a kernel does with x[0..V-1] = a^d in Montgomery form: the squarings
// of the strong test, s at most, bit 8v + k of the result for lane k of x[v]
// (Squarings), or for the tests the powers themselves, lane k of x[v] into
// power[8 (first + v) + k] (Powers), with the result 0.
struct Squarings {
  template <class O, int L, int V, class M>
  std::uint32_t finish(Num<O, L> (&x)[V], const M& m, int s, int /*first*/) const {
    unsigned pass[V];
    squaringPhase<O, L, V>(x, m, s, pass);
    return passMask<O, V>(pass);
  }
};

struct Powers {
  VectorPower* power;
  template <class O, int L, int V, class M>
  std::uint32_t finish(Num<O, L> (&x)[V], const M& m, int /*s*/, int first) const {
    fromMontgomery<O, L, V>(x, m);
    storePowers<O, L, V>(x, power + 8 * first);
    return 0;
  }
};

// Bases a[0..8V-1] of one candidate, V vectors at once, the first of them
// vector `first` of the call: bit 8v + k of the result for base a[8v + k].
template <class O, int L, int V, class F>
std::uint32_t testSameVectors(const VectorCandidate& c, const Modulus<O, L>& modulus,
                              const std::uint64_t* a, int first, const F& f) {
  const OneModulus<O, L> m{modulus};
  Num<O, L> x[V];
  if constexpr (L >= kLimbPowerSameFrom) {
    powerSameByLimb<O, L, V>(x, a, c, m);
  } else {
    powerSame<O, L, V>(x, a, c, m);
  }
  return f.template finish<O, L, V>(x, m, c.s, first);
}

// What powerSameByLimb gives for the vectors x[0..vectors-1] (up to 3) of
// one candidate, each square one vector's alone but the vectors' squares and
// products by a limb taken in turns: where one vector's products spill, the
// chain of one vector's product by a limb runs beside the next one's square.
template <class O, int L, class M>
void powerSameByLimbInTurns(Num<O, L> (&x)[3][1], const std::uint64_t* a, int vectors,
                            const VectorCandidate& c, const M& m) {
  assert(vectors >= 1 && vectors <= 3);
  typename O::Vec base[3][1];
  for (int v = 0; v < vectors; ++v) {
    base[v][0] = O::load(a + 8 * v);
    for (int j = 0; j < L; ++j) x[v][0].limb[j] = m[0].one[j];
    multiplyByLimb<O, L, 1>(x[v], base[v], m);
  }
  const auto bit = [&c](int i) { return dBit<O>(c, i); };
  for (int i = c.dBits - 2; i >= 0; --i) {
    for (int v = 0; v < vectors; ++v) loopSquare<O, L, 1>(x[v], x[v], m);
    if (bit(i) != 0) {
      for (int v = 0; v < vectors; ++v) multiplyByLimb<O, L, 1>(x[v], base[v], m);
    }
  }
}

template <class O, int L, class F>
std::uint32_t testSame(const VectorCandidate& c, const std::uint64_t* a, int vectors, const F& f) {
  Modulus<O, L> m;
  broadcastModulus<O, L>(c, m);
  if constexpr (sideBySide(L) >= 3) {
    // All three vectors, however many are the call's own: the program's
    // calls have 24 bases, and forms of one and two vectors for the tests'
    // shorter calls took a fifth of these kernels' build.
    return testSameVectors<O, L, 3>(c, m, a, 0, f);
  } else {
    // 10% to 16% faster than one vector after the other from 13 to 17 limbs,
    // at 11 and 12 limbs 2% to 9% faster than two and then one, and at 9 and
    // 10 limbs 18% and 30% faster than the three side by side (even at 8).
    static_assert(L >= kLimbPowerSameFrom);
    const OneModulus<O, L> one{m};
    Num<O, L> x[3][1];
    powerSameByLimbInTurns<O, L>(x, a, vectors, c, one);
    std::uint32_t mask = 0;
    for (int v = 0; v < vectors; ++v) {
      mask |= f.template finish<O, L, 1>(x[v], one, c.s, v) << (8 * v);
    }
    return mask;
  }
}

// How many vectors of eight candidates go side by side at L limbs, for the
// same reason as sideBySide: up to 8 limbs one vector's chain of dependent
// multiply-adds, not the multiplier, bounds a product.
constexpr int eachSideBySide(int limbs) {
  return limbs <= 8 ? 2 : 1;
}

// Bases a[0..8V-1] of the candidates lane[0..8V-1], all of L limbs, V vectors
// at once, the first of them vector `first` of the call, with the moduli m of
// their vectors: bit 8v + k of the result for lane 8v + k.
template <class O, int L, int V, class M, class F>
std::uint32_t testEachWith(const VectorCandidate* const* lane, const std::uint64_t* a, int first,
                           const M& m, const F& f) {
  Num<O, L> x[V];
  powerEach<O, L, V>(x, a, lane, m);
  return f.template finish<O, L, V>(x, m, largestOfLanes<O>(lane, 8 * V, &VectorCandidate::s),
                                    first);
}

template <class O, int L, int V, class F>
std::uint32_t testEach(const VectorCandidate* const* lane, const std::uint64_t* a, int first,
                       const F& f) {
  Modulus<O, L> modulus[V];
  for (int v = 0; v < V; ++v) laneModulus<O, L>(lane + 8 * v, modulus[v]);
  if constexpr (V == 1) {
    return testEachWith<O, L, V>(lane, a, first, OneModulus<O, L>{modulus[0]}, f);
  } else {
    return testEachWith<O, L, V>(lane, a, first, ModulusPerVector<O, L>{modulus}, f);
  }
}

template <class O, int L, class F>
std::uint32_t testEachUsed(const VectorCandidate* const* lane, const std::uint64_t* a, int used,
                           const F& f) {
  if constexpr (eachSideBySide(L) == 1 && L >= kLimbPowerEachFrom) {
    // 5% to 11% faster than one vector after the other from 9 to 16 limbs.
    const int vectors = used > 8 ? 2 : 1;
    Modulus<O, L> modulus[2];
    for (int v = 0; v < vectors; ++v) laneModulus<O, L>(lane + 8 * v, modulus[v]);
    Num<O, L> x[2][1];
    powerEachByLimbInTurns<O, L>(x, a, lane, vectors, modulus);
    std::uint32_t mask = 0;
    for (int v = 0; v < vectors; ++v) {
      const int maxS = largestOfLanes<O>(lane + 8 * v, 8, &VectorCandidate::s);
      mask |= f.template finish<O, L, 1>(x[v], OneModulus<O, L>{modulus[v]}, maxS, v) << (8 * v);
    }
    return mask;
  } else {
    // Both vectors, however many lanes are the call's own: the program's
    // calls fill all 16 lanes but where a batch spans two limb counts, and a
    // form of one vector for the others took a tenth of these kernels' build.
    static_assert(eachSideBySide(L) == 2);
    return testEach<O, L, 2>(lane, a, 0, f);
  }
}

template <class O, int L>
std::uint32_t Kernels<O, L>::same(const VectorCandidate& c, const std::uint64_t* a, int vectors) {
  return testSame<O, L>(c, a, vectors, Squarings{});
}

template <class O, int L>
void KernelParts<O, L>::samePower(const VectorCandidate& c, const std::uint64_t* a, int vectors,
                                  VectorPower* power) {
  testSame<O, L>(c, a, vectors, Powers{power});
}

template <class O, int L>
std::uint32_t Kernels<O, L>::each(const VectorCandidate* const* lane, const std::uint64_t* a,
                                  int used) {
  return testEachUsed<O, L>(lane, a, used, Squarings{});
}

template <class O, int L>
void KernelParts<O, L>::eachPower(const VectorCandidate* const* lane, const std::uint64_t* a,
                                  int used, VectorPower* power) {
  testEachUsed<O, L>(lane, a, used, Powers{power});
}

template <class O, int L>
std::uint64_t Kernels<O, L>::grouped(const VectorCandidate* const* vec, const std::uint64_t* a) {
  if constexpr (L > kMaxGroupedLimbs) {
    assert(false);
    return 0;
  } else {
    constexpr int kV = kGroupedVectors;
    Modulus<O, L> modulus[kV];
    int maxS = 0;
    for (int v = 0; v < kV; ++v) {
      if (v > 0 && vec[v] == vec[v - 1]) {
        modulus[v] = modulus[v - 1];
      } else {
        broadcastModulus<O, L>(*vec[v], modulus[v]);
      }
      maxS = vec[v]->s > maxS ? vec[v]->s : maxS;
    }
    const ModulusPerVector<O, L> m{modulus};
    Num<O, L> x[kV];
    powerPerVector<O, L, kV>(x, a, vec, m);
    unsigned pass[kV];
    squaringPhase<O, L, kV>(x, m, maxS, pass);
    std::uint64_t mask = 0;
    for (int v = 0; v < kV; ++v) mask |= static_cast<std::uint64_t>(pass[v]) << (8 * v);
    return mask;
  }
}

template <class O, int L>
void KernelParts<O, L>::multiply(const VectorCandidate& c, const LaneNumbers& x,
                                 const LaneNumbers& y, LaneNumbers& product, LaneNumbers& square) {
  Modulus<O, L> modulus;
  broadcastModulus<O, L>(c, modulus);
  const OneModulus<O, L> m{modulus};
  Num<O, L> a[1];
  Num<O, L> b[1];
  for (int j = 0; j < L; ++j) {
    a[0].limb[j] = O::load(x[static_cast<std::size_t>(j)].data());
    b[0].limb[j] = O::load(y[static_cast<std::size_t>(j)].data());
  }
  Num<O, L> r[1];
  Num<O, L> q[1];
  montgomeryMultiply<O, L, 1>(r, a, b, m);
  montgomerySquare<O, L, 1>(q, a, m);
  product = LaneNumbers{};
  square = LaneNumbers{};
  for (int j = 0; j < L; ++j) {
    O::store(product[static_cast<std::size_t>(j)].data(), r[0].limb[j]);
    O::store(square[static_cast<std::size_t>(j)].data(), q[0].limb[j]);
  }
}

template <class O, int L>
void KernelParts<O, L>::multiplyLimb(const VectorCandidate& c, const LaneNumbers& x,
                                     const std::uint64_t* a, bool inOnePass, LaneNumbers& product) {
  Modulus<O, L> modulus;
  broadcastModulus<O, L>(c, modulus);
  const OneModulus<O, L> m{modulus};
  Num<O, L> r[1];
  for (int j = 0; j < L; ++j) r[0].limb[j] = O::load(x[static_cast<std::size_t>(j)].data());
  const typename O::Vec factor[1] = {O::load(a)};
  if (inOnePass) {
    multiplyByLimb<O, L, 1, OneModulus<O, L>, true>(r, factor, m);
  } else {
    multiplyByLimb<O, L, 1>(r, factor, m);
  }
  product = LaneNumbers{};
  for (int j = 0; j < L; ++j) O::store(product[static_cast<std::size_t>(j)].data(), r[0].limb[j]);
}

}  // namespace primi::vector_kernels
