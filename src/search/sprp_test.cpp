#include "search/sprp_test.hpp"

#include <cassert>
#include <cmath>

#include "bignum/limb_kernels.hpp"
#include "bignum/modular_power_fast.hpp"

namespace primi {

namespace {

// Reads x[0..T]; gives the highest index whose limb is not 0, or `previous`
// when x[0..T] is 0.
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

// Reads x[0..T] and p[0..T]: whether x = 1 or x = p - 1, tested in this order:
// limb 0 against 1 and p(0) - 1, then x = 1, then x = p - 1 limb by limb.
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

// Reads p[0..T] and w.accumulator[0..xTop]; writes w.accumulator[0..2 xTop + 1],
// w.xTop and w.reductionAlignment, and leaves w.squareBuffer at 0: s squarings,
// each reduced, until one of them is p - 1. A value 1 does not end the phase;
// every later square is 1 again.
bool passesSquaringPhase(WorkingNumbers& w, const LimbKernels& kernels) {
  LimbNumber& x = w.accumulator;
  const LimbNumber& p = w.candidate;
  const int t = p.topIndex;
  for (int squaringStep = 1; squaringStep <= w.twoExponent; ++squaringStep) {
    squareAccumulatorFast(w, kernels);
    w.xTop = highestNonZero(x, t, w.xTop);
    if (equalsCandidateLessOne(x, p, t)) return true;
  }
  return false;
}

// Reads p[0..1] when T = 1: whether a is a multiple of p. That needs
// p <= a < 10^14, so a candidate of 13 or 14 digits (two limbs at width 7),
// whose value is then a double exactly; fmod of two such doubles is exact.
bool isMultipleOfCandidate(double a, const LimbNumber& p, double base) {
  if (p.topIndex != 1) return false;
  const double value = p[1] * base + p[0];
  return a >= value && std::fmod(a, value) == 0;
}

// Reads w.candidate[0..T], w.twoExponent and w.oddPartBits[0..oddPartTopBit];
// writes w.accumulator, the buffers, the running square, the top indices and
// w.reductionAlignment.
bool passesWitnessTest(WorkingNumbers& w, double a, const LimbKernels& kernels) {
  const LimbNumber& p = w.candidate;
  const int t = p.topIndex;
  LimbNumber& x = w.accumulator;
  assert(t >= 1 && p[t] >= 1);
  assert(w.twoExponent >= 1);
  assert(a >= 2 && a < 1e14 && a == std::floor(a));
  // A multiple of p carries no evidence about p.
  if (isMultipleOfCandidate(a, p, w.limbBase)) return true;
  modularPowerFast(w, a, kernels);
  subtractCandidateIfAbove(x, p, t, w.limbBase);
  w.xTop = highestNonZero(x, t, w.xTop);
  return passesFirstCheck(x, w.xTop, p, t) || passesSquaringPhase(w, kernels);
}

}  // namespace

bool passesWitnessTest(WorkingNumbers& w, double a) {
  return passesWitnessTest(w, a, selectLimbKernels(w.limbWidth, bestKernelPath()));
}

// Reads witnesses.witnessValues[1..25] and what passesWitnessTest reads.
TestOutcome testCandidate(WorkingNumbers& w, const WitnessTable& witnesses) {
  const int t = w.candidate.topIndex;
  // The kernels of this candidate's limb width, chosen once for its 25 tests.
  const LimbKernels kernels = selectLimbKernels(w.limbWidth, bestKernelPath());
  for (int witnessIndex = 1; witnessIndex <= kWitnessCount; ++witnessIndex) {
    const double a = witnesses.witnessValues[static_cast<std::size_t>(witnessIndex)];
    if (!passesWitnessTest(w, a, kernels)) return TestOutcome::kComposite;
    if (witnessIndex < kWitnessCount) {
      for (int i = 0; i <= t; ++i) w.accumulator[i] = 0;
    }
  }
  return TestOutcome::kPrime;
}

}  // namespace primi
