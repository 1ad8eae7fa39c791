// The three sweeps of the reduction, shared by every kernel path. A path
// supplies a stepper whose step(x, low, q, oneLimb) subtracts q * p from x with
// p's limb 0 at position `low` and leaves x normalised; the sweeps choose the
// positions, the alignments and the quotient digits exactly as the
// straightforward reduction does.
//
// This header is included into one translation unit per path, each of which
// compiles it for its own instruction set; everything here has internal
// linkage so that no copy built for one path can stand in for another.
#pragma once

#include <cassert>

#include "bignum/kernel_arch.hpp"

namespace primi {
namespace {

struct SweepConstants {
  int t = 0;                  // T
  double pTop = 0;            // P(T)
  double divisor = 0;         // P(T) + 1
  double inverseDivisor = 0;  // 1 / (P(T) + 1), rounded
};

// The entry state of a reduction: p[0..T] limbs below B with p[T] >= 1 and at
// most 48 limbs, x[0..top] limbs below B, top at most 2T + 3.
[[maybe_unused]] inline bool validEntry(const LimbNumber& x, int top, const Modulus& m) {
  if (m.p == nullptr || m.top < 1 || m.top + 2 > 48 || (*m.p)[m.top] < 1) return false;
  if (top < 0 || top > 2 * m.top + 3) return false;
  for (int i = 0; i <= m.top; ++i) {
    if ((*m.p)[i] < 0 || (*m.p)[i] >= m.base) return false;
  }
  for (int i = 0; i <= top; ++i) {
    if (x[i] < 0 || x[i] >= m.base || x[i] != __builtin_floor(x[i])) return false;
  }
  return true;
}

inline SweepConstants sweepConstants(const Modulus& m) {
  SweepConstants c;
  c.t = m.top;
  c.pTop = (*m.p)[m.top];
  c.divisor = c.pTop + 1;
  c.inverseDivisor = 1.0 / c.divisor;
  return c;
}

// The step at position j: reads x[j] and x[j-1], sets reductionAlignment to T
// (one-limb, when x[j] >= P(T) + 1) or T + 1 (two-limb) and subtracts q * p
// with q = floor(estimate / (P(T) + 1)). The estimate is below (P(T) + 1) * B
// and the quotient below B, so (estimate + 1/2) / (P(T) + 1) stays at least
// 1 / (2 (P(T) + 1)) away from a whole number while the rounding of the
// product and of the reciprocal moves it by less than B * 2^-52: the floor of
// the product is the exact quotient.
template <int W, class Stepper>
[[gnu::always_inline]] inline void scalarStepAt(Stepper& stepper, double* x, int j,
                                                const SweepConstants& c, int& reductionAlignment) {
  // Both estimates are formed and one is chosen without a branch: which one
  // is not predictable.
  const double xj = x[j];
  const double twoLimbEstimate = xj * LimbWidth<W>::kBaseDouble + x[j - 1];
  const bool oneLimb = xj >= c.divisor;
  reductionAlignment = c.t + 1 - static_cast<int>(oneLimb);
  assert(j - reductionAlignment >= 0);
  const double estimate = oneLimb ? xj : twoLimbEstimate;
  const double q = __builtin_floor((estimate + 0.5) * c.inverseDivisor);
  assert(q >= 0 && q < LimbWidth<W>::kBaseDouble && q == __builtin_floor(estimate / c.divisor));
  stepper.step(x, j - reductionAlignment, q, oneLimb);
}

// The sweep of reduceSquare, one pass of its loop at a time, so that a path
// can run it beside another sweep.
template <class Stepper>
class SquareSweep {
 public:
  SquareSweep(Stepper& stepper, double* x, int top, const SweepConstants& c)
      : stepper_(stepper), x_(x), c_(c), j_(top), reductionAlignment_(c.t + 1) {}

  bool done() const { return j_ < c_.t + 1; }
  int reductionAlignment() const { return reductionAlignment_; }

  [[gnu::always_inline]] inline void advance() {
    const int t = c_.t;
    stepper_.stepAt(x_, j_, c_, reductionAlignment_);
    if (x_[j_] != 0) return;
    // A two-limb step at T + 1 that left x[T] above P(T) is made again.
    if (j_ == t + 1 && reductionAlignment_ == t + 1 && x_[t] > c_.pTop) return;
    --j_;
  }

 private:
  Stepper& stepper_;
  double* x_;
  const SweepConstants& c_;
  int j_;
  int reductionAlignment_;
};

// The sweep of reduceProduct, one pass of its loop at a time; it ends at the
// reductionAlignment it is given.
template <class Stepper>
class ProductSweep {
 public:
  ProductSweep(Stepper& stepper, double* x, int top, const SweepConstants& c,
               int reductionAlignment)
      : stepper_(stepper),
        x_(x),
        c_(c),
        j_(top),
        lowerEnd_(reductionAlignment),
        reductionAlignment_(reductionAlignment) {
    assert(reductionAlignment == c.t || reductionAlignment == c.t + 1);
    settle();
  }

  bool done() const { return done_; }
  int reductionAlignment() const { return reductionAlignment_; }

  [[gnu::always_inline]] inline void advance() {
    const int t = c_.t;
    stepper_.stepAt(x_, j_, c_, reductionAlignment_);
    if (x_[j_] != 0) ++j_;
    if (j_ == t + 1 && x_[t] > c_.pTop) ++j_;
    --j_;
    settle();
  }

 private:
  void settle() { done_ = j_ < lowerEnd_ || (j_ == c_.t && x_[c_.t] <= c_.pTop); }

  Stepper& stepper_;
  double* x_;
  const SweepConstants& c_;
  int j_;
  int lowerEnd_;
  int reductionAlignment_;
  bool done_ = false;
};

template <int W, class Stepper>
inline void sweepSquare(Stepper& stepper, double* x, int top, const SweepConstants& c,
                        int& reductionAlignment) {
  SquareSweep<Stepper> sweep(stepper, x, top, c);
  while (!sweep.done()) sweep.advance();
  reductionAlignment = sweep.reductionAlignment();
}

template <int W, class Stepper>
inline void sweepProduct(Stepper& stepper, double* x, int top, const SweepConstants& c,
                         int& reductionAlignment) {
  ProductSweep<Stepper> sweep(stepper, x, top, c, reductionAlignment);
  while (!sweep.done()) sweep.advance();
  reductionAlignment = sweep.reductionAlignment();
}

// reduceProduct of one number and then reduceSquare of another, made side by
// side: the two sweeps share no limb, and the product's sweep needs only the
// alignment it starts from, so every step of each is the step it makes alone.
// reductionAlignment ends as the square's sweep leaves it.
template <int W, class Stepper>
inline void sweepProductThenSquare(Stepper& stepper, double* product, int productTop,
                                   double* square, int squareTop, const SweepConstants& c,
                                   int& reductionAlignment) {
  ProductSweep<Stepper> first(stepper, product, productTop, c, reductionAlignment);
  SquareSweep<Stepper> second(stepper, square, squareTop, c);
  while (!first.done() && !second.done()) {
    first.advance();
    second.advance();
  }
  while (!first.done()) first.advance();
  while (!second.done()) second.advance();
  reductionAlignment = second.reductionAlignment();
}

template <int W, class Stepper>
inline void sweepSquaringPhase(Stepper& stepper, double* x, int top, const SweepConstants& c,
                               int& alignmentOut) {
  int reductionAlignment = alignmentOut;
  const int t = c.t;
  int j = top;
  while (j >= t) {
    if (j == t && x[t] <= c.pTop) break;
    stepper.stepAt(x, j, c, reductionAlignment);
    if (j == t + 1 && x[t + 1] == 0 && x[t] > c.pTop) {
      j = t;
      continue;
    }
    if (j == t && x[t] > c.pTop) continue;
    if (x[j] != 0) ++j;
    --j;
  }
  alignmentOut = reductionAlignment;
}

}  // namespace
}  // namespace primi
