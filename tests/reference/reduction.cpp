#include "reference/reduction.hpp"

#include <cassert>
#include <cmath>

namespace primi::reference {

namespace {

// Checks the entry state of a reduction: p[0..T] limbs below B with p[T] >= 1
// and x[0..top] limbs below B.
[[maybe_unused]] bool validEntry(const LimbNumber& x, int top, const Modulus& m) {
  if (m.p == nullptr || m.top < 1 || (*m.p)[m.top] < 1) return false;
  if (top < 0 || top > 2 * m.top + 3) return false;
  for (int i = 0; i <= m.top; ++i) {
    if ((*m.p)[i] < 0 || (*m.p)[i] >= m.base) return false;
  }
  for (int i = 0; i <= top; ++i) {
    if (x[i] < 0 || x[i] >= m.base || x[i] != std::floor(x[i])) return false;
  }
  return true;
}

// The step at position j: subtracts q * p with p's limb 0 at position
// j - reductionAlignment, where q = floor(estimate / (P(T) + 1)) and the
// estimate is x[j] (a one-limb step, alignment T, when x[j] > P(T)) or
// x[j] * B + x[j-1] (a two-limb step, alignment T + 1). Reads and writes
// x[j-alignment..j]; every limb above j is 0 on entry.
//
// p < (P(T) + 1) * B^T, so q * p, placed there, never exceeds x: q is never too
// large, no step adds p back, and every limb ends between 0 and B - 1.
void reductionStep(LimbNumber& x, int j, const Modulus& m, double divisorEstimate,
                   int& reductionAlignment) {
  const LimbNumber& p = *m.p;
  const int t = m.top;
  const double base = m.base;
  const bool oneLimb = x[j] >= divisorEstimate;
  reductionAlignment = oneLimb ? t : t + 1;
  assert(j - reductionAlignment >= 0);
  const double estimate = oneLimb ? x[j] : x[j] * base + x[j - 1];
  const double q = std::floor(estimate / divisorEstimate);
  assert(q >= 0 && q < base);

  const int low = j - reductionAlignment;
  double carry = 0;
  for (int i = 0; i <= t; ++i) {
    const double product = p[i] * q + carry;
    carry = std::floor(product / base);
    const double r = product - carry * base;
    const int pos = low + i;
    if (x[pos] < r) {
      // Take the borrow from the next limb at once; that limb is the next one
      // processed, or x[j] itself.
      assert(pos + 1 <= j);
      x[pos] += base;
      x[pos + 1] -= 1;
    }
    x[pos] -= r;
    assert(x[pos] >= 0 && x[pos] < base);
  }
  x[j] -= carry;
  assert(x[j] >= 0 && x[j] < base);
}

}  // namespace

void reduceSquare(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment) {
  assert(validEntry(x, top, m));
  const LimbNumber& p = *m.p;
  const int t = m.top;
  const double divisorEstimate = p[t] + 1;
  reductionAlignment = t + 1;
  int j = top;
  while (j >= t + 1) {
    reductionStep(x, j, m, divisorEstimate, reductionAlignment);
    if (x[j] != 0) continue;
    // A two-limb step at T + 1 that left x[T] above P(T) is made again.
    if (j == t + 1 && reductionAlignment == t + 1 && x[t] > p[t]) continue;
    --j;
  }
}

void reduceProduct(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment) {
  assert(validEntry(x, top, m));
  assert(reductionAlignment == m.top || reductionAlignment == m.top + 1);
  assert(top >= reductionAlignment && (top > m.top || x[m.top + 1] == 0));
  const LimbNumber& p = *m.p;
  const int t = m.top;
  const double divisorEstimate = p[t] + 1;
  const int lowerEnd = reductionAlignment;
  int j = top;
  while (j >= lowerEnd) {
    if (j == t && x[t] <= p[t]) break;
    reductionStep(x, j, m, divisorEstimate, reductionAlignment);
    if (x[j] != 0) ++j;
    if (j == t + 1 && x[t] > p[t]) ++j;
    --j;
  }
}

void reduceSquaringPhase(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment) {
  assert(validEntry(x, top, m));
  const LimbNumber& p = *m.p;
  const int t = m.top;
  const double divisorEstimate = p[t] + 1;
  int j = top;
  while (j >= t) {
    if (j == t && x[t] <= p[t]) break;
    reductionStep(x, j, m, divisorEstimate, reductionAlignment);
    if (j == t + 1 && x[t + 1] == 0 && x[t] > p[t]) {
      j = t;
      continue;
    }
    if (j == t && x[t] > p[t]) continue;
    if (x[j] != 0) ++j;
    --j;
  }
}

}  // namespace primi::reference
