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

template <int W, class Stepper>
inline void sweepSquare(Stepper& stepper, double* x, int top, const SweepConstants& c,
                        int& alignmentOut) {
  int reductionAlignment = alignmentOut;
  const int t = c.t;
  reductionAlignment = t + 1;
  int j = top;
  while (j >= t + 1) {
    stepper.stepAt(x, j, c, reductionAlignment);
    if (x[j] != 0) continue;
    // A two-limb step at T + 1 that left x[T] above P(T) is made again.
    if (j == t + 1 && reductionAlignment == t + 1 && x[t] > c.pTop) continue;
    --j;
  }
  alignmentOut = reductionAlignment;
}

template <int W, class Stepper>
inline void sweepProduct(Stepper& stepper, double* x, int top, const SweepConstants& c,
                         int& alignmentOut) {
  int reductionAlignment = alignmentOut;
  const int t = c.t;
  assert(reductionAlignment == t || reductionAlignment == t + 1);
  const int lowerEnd = reductionAlignment;
  int j = top;
  while (j >= lowerEnd) {
    if (j == t && x[t] <= c.pTop) break;
    stepper.stepAt(x, j, c, reductionAlignment);
    if (x[j] != 0) ++j;
    if (j == t + 1 && x[t] > c.pTop) ++j;
    --j;
  }
  alignmentOut = reductionAlignment;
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
