#include "search/sprp_test.hpp"

#include <cassert>
#include <cmath>

#include "bignum/modular_power.hpp"
#include "bignum/products.hpp"
#include "bignum/reduction.hpp"

namespace primi {

namespace {

// The highest index from T down to 0 whose limb of x is not 0; `previous` when
// x[0..T] is 0.
int highestNonZero(const LimbNumber& x, int t, int previous) {
  for (int i = t; i >= 0; --i) {
    if (x[i] != 0) return i;
  }
  return previous;
}

// Reads x[0..T] and p[0..T]: whether x = p - 1 (limbs T down to 1 equal, limb 0
// one less).
bool equalsCandidateLessOne(const LimbNumber& x, const LimbNumber& p, int t) {
  for (int i = t; i >= 1; --i) {
    if (x[i] != p[i]) return false;
  }
  return x[0] == p[0] - 1;
}

// Reads x[0..T] and p[0..T] (limbs above T of x are 0); writes x[0..T]:
// x = x - p once when x > p.
void subtractCandidateIfAbove(LimbNumber& x, const LimbNumber& p, int t, double base) {
  int i = t;
  while (i >= 0 && x[i] == p[i]) --i;
  if (i < 0 || x[i] < p[i]) return;
  for (int k = 0; k <= t; ++k) {
    x[k] -= p[k];
    if (x[k] < 0) {
      x[k] += base;
      x[k + 1] -= 1;
    }
  }
  assert(x[t + 1] == 0);
}

// The first check after the power, in this order: limb 0 against 1 and
// p(0) - 1, then x = 1, then x = p - 1 limb by limb.
bool passesFirstCheck(const LimbNumber& x, int xTop, const LimbNumber& p, int t) {
  const double pLow = p[0] - 1;
  if (x[0] != 1 && x[0] != pLow) return false;
  if (xTop == 0 && x[0] == 1) return true;
  if (xTop != t) return false;
  for (int i = t; i >= 1; --i) {
    if (x[i] != p[i]) return false;
  }
  return x[0] == pLow;
}

// s squarings of the accumulator, each reduced; passes as soon as one of them
// is p - 1. A value 1 does not end the phase: every later square is 1 again.
bool passesSquaringPhase(WorkingNumbers& w) {
  LimbNumber& x = w.accumulator;
  const LimbNumber& p = w.candidate;
  const int t = p.topIndex;
  const Modulus m = w.modulus();
  for (int squaringStep = 1; squaringStep <= w.twoExponent; ++squaringStep) {
    const int top = 2 * w.xTop + 1;
    multiplyLimbs(x, w.xTop, x, w.xTop, w.squareBuffer, w.limbBase);
    moveLimbs(w.squareBuffer, top, x);
    reduceSquaringPhase(x, top, m, w.reductionAlignment);
    w.xTop = highestNonZero(x, t, w.xTop);
    if (equalsCandidateLessOne(x, p, t)) return true;
  }
  return false;
}

// A witness is a multiple of p only when p <= a < 10^14, that is for a
// candidate of 13 or 14 digits (two limbs at width 7), whose value is then a
// double exactly; fmod of two such doubles is exact.
bool isMultipleOfCandidate(double a, const LimbNumber& p, double base) {
  if (p.topIndex != 1) return false;
  const double value = p[1] * base + p[0];
  return a >= value && std::fmod(a, value) == 0;
}

}  // namespace

// Reads w.candidate[0..T], w.twoExponent, w.oddPartBits[0..oddPartTopBit] and
// witnesses.witnessValues[1..25]; writes w.accumulator, the buffers, the
// running square and w.reductionAlignment.
TestOutcome testCandidate(WorkingNumbers& w, const WitnessTable& witnesses) {
  const LimbNumber& p = w.candidate;
  const int t = p.topIndex;
  LimbNumber& x = w.accumulator;
  assert(t >= 1 && p[t] >= 1);
  assert(w.twoExponent >= 1);

  for (int witnessIndex = 1; witnessIndex <= kWitnessCount; ++witnessIndex) {
    const double a = witnesses.witnessValues[static_cast<std::size_t>(witnessIndex)];
    assert(a >= 2 && a < 1e14 && a == std::floor(a));
    // A multiple of p carries no evidence about p: its test counts as passed.
    if (!isMultipleOfCandidate(a, p, w.limbBase)) {
      modularPower(w, a);
      subtractCandidateIfAbove(x, p, t, w.limbBase);
      w.xTop = highestNonZero(x, t, w.xTop);
      if (!passesFirstCheck(x, w.xTop, p, t) && !passesSquaringPhase(w)) {
        return TestOutcome::kComposite;
      }
    }
    if (witnessIndex < kWitnessCount) {
      for (int i = 0; i <= t; ++i) x[i] = 0;
    }
  }
  return TestOutcome::kPrime;
}

}  // namespace primi
