#include "reference/halving.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/gmp_limbs.hpp"

namespace primi::reference {
namespace {

using testing::LimbRandom;
using testing::Mpz;

TEST(HalveLimbs, AgreesWithGmpAndLeavesHigherLimbs) {
  for (const int width : {5, 6, 7}) {
    const double base = limbBaseFor(width);
    const auto seed = static_cast<std::uint64_t>(400 + width);
    SCOPED_TRACE("seed " + std::to_string(seed));
    LimbRandom random(seed);
    for (int n = 0; n < 300; ++n) {
      const int h = static_cast<int>(random.below(kMaxCandidateLimbs));
      LimbNumber x;
      testing::fillLimbs(x, 0, kLimbSlots - 1, 0.5);
      if (n % 10 == 0) {
        testing::fillLimbs(x, 0, h, base - 1);
      } else {
        random.fillLimbs(x, h, base, n % 2 == 0);
      }
      const Mpz before = testing::limbsValue(x, h, base);
      const int remainder = halveLimbs(x, h, base);
      Mpz half;
      mpz_fdiv_q_2exp(half, before, 1);
      EXPECT_EQ(remainder, static_cast<int>(mpz_odd_p(before.get())));
      EXPECT_EQ(mpz_cmp(testing::limbsValue(x, h, base).get(), half.get()), 0) << "h " << h;
      EXPECT_EQ(x[h + 1], 0.5);
      if (HasFailure()) return;
    }
  }
}

// The set-up up to the split, from the decimal text of p: width, clearing,
// the limbs of p and p - 1. The copy of the odd part and the bit slots are
// filled with 0.5 beforehand: only the slots the split and the expansion
// write may be read.
void setUpToSplit(WorkingNumbers& w, const std::string& text) {
  testing::setUpCandidateLimbs(w, text);
  testing::fillLimbs(w.oddPartCopy, 0, kLimbSlots - 1, 0.5);
  w.oddPartBits.fill(0.5);
}

// Splits p - 1 and expands the bits of d, checking s, d, its top index and
// every bit against GMP. candidateValue is the double the split is given.
void checkSplit(const Mpz& p, double candidateValue) {
  const std::string text = p.text();
  SCOPED_TRACE("p = " + text);
  WorkingNumbers w;
  setUpToSplit(w, text);
  const double base = w.limbBase;
  splitTwoPower(w, candidateValue);

  Mpz d;
  mpz_sub_ui(d, p, 1);
  const auto s = static_cast<int>(mpz_scan1(d.get(), 0));
  mpz_fdiv_q_2exp(d, d, static_cast<mp_bitcnt_t>(s));
  ASSERT_EQ(w.twoExponent, s);
  ASSERT_EQ(mpz_cmp(testing::limbsValue(w.oddPart, w.oddPartTop, base).get(), d.get()), 0);
  ASSERT_NE(w.oddPart[w.oddPartTop], 0);  // the true top index of d
  ASSERT_EQ(mpz_cmp(testing::limbsValue(w.oddPartCopy, w.oddPartTop, base).get(), d.get()), 0);
  EXPECT_EQ(w.oddPartCopy[w.oddPartTop + 1], 0.5);

  expandOddPartBits(w);
  const auto topBit = static_cast<int>(mpz_sizeinbase(d, 2)) - 1;
  ASSERT_EQ(w.oddPartTopBit, topBit);
  for (int k = 0; k <= topBit; ++k) {
    ASSERT_EQ(w.oddPartBits[static_cast<std::size_t>(k)],
              mpz_tstbit(d, static_cast<mp_bitcnt_t>(k)))
        << "bit " << k;
  }
  EXPECT_TRUE(testing::limbsAreZero(w.oddPartCopy, 0, w.oddPartTop));
  EXPECT_EQ(w.oddPartCopy[w.oddPartTop + 1], 0.5);
}

double valueOf(const Mpz& p) {
  return std::strtod(p.text().c_str(), nullptr);
}

TEST(SplitTwoPower, RandomCandidatesFrom13To251Digits) {
  LimbRandom random(410);
  for (int digits = 13; digits <= 251; ++digits) {
    SCOPED_TRACE("seed 410, digits " + std::to_string(digits));
    for (int n = 0; n < 2; ++n) {
      Mpz p = random.number(digits, n == 1);
      mpz_setbit(p, 0);
      checkSplit(p, valueOf(p));
      if (HasFatalFailure()) return;
    }
  }
}

// The text read digit by digit into a double, each step rounded: for 2^381 + 1
// this falls below 2^381.
double digitByDigitValue(const std::string& text) {
  double v = 0;
  for (const char c : text) v = v * 10 + (c - '0');
  return v;
}

TEST(SplitTwoPower, PowerOfTwoPlusOneNeedsTheLastHalving) {
  // d = 1 and s = log2(p - 1) exactly. The split is given values below p, as
  // a rounded reading of the text can be, and still halves s times.
  for (int s = 40; s <= 833; ++s) {
    Mpz p;
    mpz_ui_pow_ui(p, 2, static_cast<unsigned long>(s));
    mpz_add_ui(p, p, 1);
    checkSplit(p, digitByDigitValue(p.text()));
    checkSplit(p, std::ldexp(0.51, s));
    if (HasFatalFailure()) return;
  }
}

TEST(SplitTwoPower, OddPartsJustBelowAndAboveAPowerOfTwo) {
  // d = 2^k - 1 brings the estimate of d up to 2^k; d = 2^k + 1 puts it just
  // above a power of two, where a rounded logarithm can fall below it.
  LimbRandom random(411);
  for (int n = 0; n < 400; ++n) {
    const int k = 2 + static_cast<int>(random.below(780));
    const int s = 1 + static_cast<int>(random.below(static_cast<std::uint64_t>(831 - k)));
    Mpz p;
    mpz_ui_pow_ui(p, 2, static_cast<unsigned long>(k));
    if (n % 2 == 0) {
      mpz_sub_ui(p, p, 1);
    } else {
      mpz_add_ui(p, p, 1);
    }
    mpz_mul_2exp(p, p, static_cast<mp_bitcnt_t>(s));
    mpz_add_ui(p, p, 1);
    if (mpz_sizeinbase(p, 10) < 13) continue;
    SCOPED_TRACE("seed 411, k " + std::to_string(k) + ", s " + std::to_string(s));
    checkSplit(p, valueOf(p));
    if (HasFatalFailure()) return;
  }
}

TEST(SplitTwoPower, CandidatesThreeModFourHalveOnce) {
  LimbRandom random(412);
  for (const int digits : {13, 14, 15, 17, 37, 46, 64, 180, 181, 250, 251}) {
    SCOPED_TRACE("seed 412, digits " + std::to_string(digits));
    Mpz p = random.number(digits, true);
    mpz_setbit(p, 0);
    mpz_setbit(p, 1);
    checkSplit(p, valueOf(p));
  }
}

TEST(SplitTwoPower, LargestCandidatesUseTheHighestBitSlots) {
  // 10^251 - 1 and 2^833 + 3 have odd parts with their highest bit at 832.
  Mpz nines(std::string(251, '9'));
  checkSplit(nines, valueOf(nines));
  Mpz p;
  mpz_ui_pow_ui(p, 2, 833);
  mpz_add_ui(p, p, 3);
  checkSplit(p, valueOf(p));
}

TEST(WitnessToLimbs, LimbsOfTheWitnessAndNothingAbove) {
  const struct {
    double a;
    int width;
    int top;
  } cases[] = {
      {2, 7, 0},
      {9999999, 7, 0},
      {10000000, 7, 1},
      {99999, 5, 0},
      {100000, 5, 1},
      {12345678901234, 7, 1},
      {12345678901234, 6, 2},
      {12345678901234, 5, 2},
      {99999999999999, 7, 1},
      {99999999999999, 5, 2},
      {10000000000000, 6, 2},
      {1000000000000, 6, 2},
      {100000000000, 6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<long long>(c.a)) + " at width " +
                 std::to_string(c.width));
    const double base = limbBaseFor(c.width);
    LimbNumber x;
    testing::fillLimbs(x, 0, kLimbSlots - 1, 0.5);
    EXPECT_EQ(witnessToLimbs(c.a, x, c.width, base), c.top);
    Mpz a;
    mpz_set_d(a, c.a);
    EXPECT_EQ(mpz_cmp(testing::limbsValue(x, c.top, base).get(), a.get()), 0);
    EXPECT_EQ(x[c.top + 1], 0.5);
  }
}

}  // namespace
}  // namespace primi::reference
