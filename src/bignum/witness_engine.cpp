/*
 * Turns a candidate into binary words with the constants its strong tests need, then runs those
 * tests through the scalar form picked from its word count and top bits. The decimal limbs are
 * gathered into words first, and the rest is derived from those words alone. The tests only read
 * the candidate, so it must be completed before them.
 */
#include "bignum/witness_engine.hpp"

#include <cassert>

#include "bignum/montgomery.hpp"
#include "bignum/montgomery_constants.hpp"
#include "bignum/scalar_witness.hpp"

namespace primi {

void completeBinaryCandidate(BinaryCandidate& c) {
  const int n = c.words;
  assert(n >= 1 && n <= kMaxCandidateWords);
  assert(c.p[static_cast<std::size_t>(n - 1)] != 0 && (c.p[0] & 1) == 1);
  assert(n > 1 || c.p[0] >= 3);
  for (int i = n; i < kMaxCandidateWords; ++i) c.p[static_cast<std::size_t>(i)] = 0;
  c.d.fill(0);
  c.one.fill(0);
  c.minusOne.fill(0);
  c.rSquared.fill(0);

  // p - 1 = 2^s d: p is odd, so p - 1 takes no borrow and is not 0.
  std::array<Word, kMaxCandidateWords> pLess1 = c.p;
  pLess1[0] -= 1;
  int low = 0;
  while (pLess1[static_cast<std::size_t>(low)] == 0) ++low;
  const int shift = __builtin_ctzll(pLess1[static_cast<std::size_t>(low)]);
  // For the one-word p = 13, p - 1 = 12 gives low = 0 and shift = 2, so s = 2, d = 3 and dBits =
  // 2.
  c.s = 64 * low + shift;
  for (int i = low; i < n; ++i) {
    const Word here = pLess1[static_cast<std::size_t>(i)] >> shift;
    // A shift of 0 must skip this term, since shifting a 64-bit word by 64 is undefined.
    const Word next =
        i + 1 < n && shift > 0 ? pLess1[static_cast<std::size_t>(i + 1)] << (64 - shift) : 0;
    c.d[static_cast<std::size_t>(i - low)] = here | next;
  }
  // The shift can empty the highest word of d; d is not 0, so the search down ends.
  int top = n - 1 - low;
  while (c.d[static_cast<std::size_t>(top)] == 0) --top;
  c.dBits = 64 * top + 64 - __builtin_clzll(c.d[static_cast<std::size_t>(top)]);

  c.pInverse = negatedInverse(c.p[0]);
  scalarForm(c).completeConstants(c);
}

WitnessEngine::WitnessEngine(const CpuFeatures& cpu) : cpu_(cpu) {}

void WitnessEngine::prepare(const WorkingNumbers& w, BinaryCandidate& c) const {
  // Reads w.candidate[0..T] (limbs below B = 10^k) and w.twoExponent; writes c.
  const LimbNumber& limbs = w.candidate;
  const int t = limbs.topIndex;
  const auto base = static_cast<Word>(w.limbBase);
  assert(t >= 1 && base >= 100000 && base <= 10000000);
  // The sum below starts from p = 0, so words left from an earlier candidate must go.
  c = BinaryCandidate{};
  // p = p B + limb, from the top limb down, over the words in use.
  int n = 1;
  for (int i = t; i >= 0; --i) {
    assert(limbs[i] >= 0 && limbs[i] < w.limbBase);
    Word carry = static_cast<Word>(limbs[i]);
    // The limb enters as the first carry: with B = 100000, limbs 1 and then 3 give 1 and then
    // 100003.
    for (int k = 0; k < n; ++k) {
      const auto slot = static_cast<std::size_t>(k);
      c.p[slot] = multiplyAdd(c.p[slot], base, carry, 0, carry);
    }
    if (carry != 0) {
      assert(n < kMaxCandidateWords);
      c.p[static_cast<std::size_t>(n++)] = carry;
    }
  }
  c.words = n;
  completeBinaryCandidate(c);
  assert(c.s == w.twoExponent);
}

bool WitnessEngine::passes(const BinaryCandidate& c, std::uint64_t a) const {
  return scalarForm(c).passes(c, a);
}

bool WitnessEngine::allPass(const BinaryCandidate& c, const std::uint64_t* a, int count) const {
  assert(count >= 0 && count <= 24);
  return scalarForm(c).allPass(c, a, count);
}

// Bit i answers for base a[i] on candidate c[i]; a failure leaves the others running, so passes at
// 0 and 2 alone give 5.
std::uint32_t WitnessEngine::passEach(const BinaryCandidate* const* c, const std::uint64_t* a,
                                      int count) const {
  assert(count >= 0 && count <= kEngineLanes);
  std::uint32_t passed = 0;
  for (int i = 0; i < count; ++i) {
    if (scalarForm(*c[i]).passes(*c[i], a[i])) passed |= 1u << i;
  }
  return passed;
}

}  // namespace primi
