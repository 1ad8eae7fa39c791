#include "reference/reference_witness.hpp"

#include <cassert>
#include <cmath>

#include "engine/montgomery.hpp"
#include "reference/modular_power.hpp"
#include "reference/products.hpp"
#include "reference/reduction.hpp"

namespace primi::reference {

namespace {

// Reads x[0..T]; the highest index whose limb is not 0, or `previous` when x
// is 0.
int highestNonZero(const LimbNumber& x, int t, int previous) {
  for (int i = t; i >= 0; --i) {
    if (x[i] != 0) return i;
  }
  return previous;
}

// Whether x = p - 1: limbs T down to 1 equal, limb 0 one less.
bool isCandidateLessOne(const LimbNumber& x, const LimbNumber& p, int t) {
  for (int i = t; i >= 1; --i) {
    if (x[i] != p[i]) return false;
  }
  return x[0] == p[0] - 1;
}

}  // namespace

bool referenceIsMultiple(const WorkingNumbers& w, double a) {
  const LimbNumber& p = w.candidate;
  if (p.topIndex != 1) return false;
  // p < 10^14 is a double exactly, and fmod of two such doubles is exact.
  const double value = p[1] * w.limbBase + p[0];
  return a >= value && std::fmod(a, value) == 0;
}

void referencePower(WorkingNumbers& w, double a) {
  const LimbNumber& p = w.candidate;
  const int t = p.topIndex;
  LimbNumber& x = w.accumulator;
  modularPower(w, a);
  int i = t;
  while (i >= 0 && x[i] == p[i]) --i;
  if (i >= 0 && x[i] > p[i]) {
    for (int k = 0; k <= t; ++k) {
      x[k] -= p[k];
      if (x[k] < 0) {
        x[k] += w.limbBase;
        x[k + 1] -= 1;
      }
    }
  }
  assert(x[t + 1] == 0);
  w.xTop = highestNonZero(x, t, w.xTop);
}

bool referenceChecks(WorkingNumbers& w) {
  const LimbNumber& p = w.candidate;
  const int t = p.topIndex;
  LimbNumber& x = w.accumulator;
  // The first check: limb 0 against 1 and p(0) - 1, then x = 1, then x = p - 1.
  const double pLow = p[0] - 1;
  if (x[0] == 1 || x[0] == pLow) {
    if (w.xTop == 0 && x[0] == 1) return true;
    if (w.xTop == t && isCandidateLessOne(x, p, t)) return true;
  }
  for (int step = 1; step <= w.twoExponent; ++step) {
    const int top = 2 * w.xTop + 1;
    multiplyLimbs(x, w.xTop, x, w.xTop, w.squareBuffer, w.limbBase);
    moveLimbs(w.squareBuffer, top, x);
    reduceSquaringPhase(x, top, w.modulus(), w.reductionAlignment);
    w.xTop = highestNonZero(x, t, w.xTop);
    if (isCandidateLessOne(x, p, t)) return true;
  }
  return false;
}

bool referenceWitnessPasses(WorkingNumbers& w, double a) {
  if (referenceIsMultiple(w, a)) return true;
  referencePower(w, a);
  return referenceChecks(w);
}

void binaryFromLimbs(const WorkingNumbers& w, bool withVectorForm, BinaryCandidate& c) {
  const LimbNumber& limbs = w.candidate;
  const int t = limbs.topIndex;
  const auto base = static_cast<std::uint64_t>(w.limbBase);
  assert(t >= 1);
  // p = p B + limb, from the top limb down, over the words in use.
  c.p.fill(0);
  int n = 1;
  for (int i = t; i >= 0; --i) {
    assert(limbs[i] >= 0 && limbs[i] < w.limbBase);
    WideWord carry = static_cast<std::uint64_t>(limbs[i]);
    for (int k = 0; k < n; ++k) {
      const auto slot = static_cast<std::size_t>(k);
      const WideWord v = static_cast<WideWord>(c.p[slot]) * base + carry;
      c.p[slot] = static_cast<std::uint64_t>(v);
      carry = v >> 64;
    }
    if (carry != 0) {
      assert(n < kMaxCandidateWords);
      c.p[static_cast<std::size_t>(n++)] = static_cast<std::uint64_t>(carry);
    }
  }
  c.words = n;
  completeBinaryCandidate(c, withVectorForm);
  assert(c.s == w.twoExponent);
}

}  // namespace primi::reference
