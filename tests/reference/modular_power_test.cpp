#include "reference/modular_power.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/gmp_limbs.hpp"

namespace primi::reference {
namespace {

using testing::LimbRandom;
using testing::Mpz;

// One power as the witness test makes it, checked against GMP: the
// accumulator is congruent to a^d modulo p, its limbs lie below B, and once a
// step is made it is below (P(T) + 1) * B^T with zeros above T; both buffers
// hold zeros again. Slots the power must not read hold 0.5 beforehand.
void checkPower(WorkingNumbers& w, const Mpz& p, double a) {
  const int t = w.candidate.topIndex;
  const double base = w.limbBase;
  testing::fillLimbs(w.runningSquare, 0, t, 0.5);
  testing::fillLimbs(w.runningSquare, t + 2, kLimbSlots - 1, 0.5);
  testing::fillLimbs(w.accumulator, t + 2, kLimbSlots - 1, 0.5);
  for (int k = w.oddPartTopBit + 1; k < kBitSlots; ++k) {
    w.oddPartBits[static_cast<std::size_t>(k)] = 0.5;
  }

  modularPower(w, a);

  Mpz d = testing::limbsValue(w.oddPart, w.oddPartTop, base);
  Mpz witness;
  mpz_set_d(witness, a);
  Mpz expected;
  mpz_powm(expected, witness, d, p);

  const bool stepped = w.oddPartTopBit >= 1;
  const int top = stepped ? w.productTop : w.xTop;
  ASSERT_GE(top, 0);
  for (int i = 0; i <= top; ++i) {
    ASSERT_TRUE(w.accumulator[i] >= 0 && w.accumulator[i] < base) << "limb " << i;
  }
  Mpz x = testing::limbsValue(w.accumulator, top, base);
  Mpz residue;
  mpz_mod(residue, x, p);
  EXPECT_EQ(mpz_cmp(residue, expected), 0) << "a = " << witness.text() << ", d = " << d.text();
  if (stepped) {
    EXPECT_TRUE(testing::limbsAreZero(w.accumulator, t + 1, top));
    EXPECT_LE(w.accumulator[t], w.candidate[t]);
    EXPECT_TRUE(w.reductionAlignment == t || w.reductionAlignment == t + 1);
  } else {
    EXPECT_EQ(mpz_cmp(x, witness), 0);
  }
  EXPECT_TRUE(testing::limbsAreZero(w.squareBuffer, 0, kLimbSlots - 1));
  EXPECT_TRUE(testing::limbsAreZero(w.productBuffer, 0, kLimbSlots - 1));
}

// A witness of `digits` digits, 2 or more.
double randomWitness(LimbRandom& random, int digits) {
  double a = 0;
  while (a < 2) a = mpz_get_d(random.number(digits, random.chance(30)).get());
  return a;
}

// Runs the witnesses of one candidate in turn on the same working numbers, as
// the witness test does: limbs 0 to T of the accumulator are cleared between
// two powers, nothing else.
void checkCandidate(const std::string& text, LimbRandom& random, int witnesses) {
  WorkingNumbers w;
  testing::setUpCandidate(w, text);
  const Mpz p(text);
  for (int n = 0; n < witnesses; ++n) {
    const int digits = 1 + static_cast<int>(random.below(14));
    const double a = randomWitness(random, digits);
    SCOPED_TRACE("p = " + text + ", a = " + std::to_string(static_cast<long long>(a)));
    checkPower(w, p, a);
    if (::testing::Test::HasFatalFailure()) return;
    testing::fillLimbs(w.accumulator, 0, w.candidate.topIndex, 0);
  }
}

std::string oddText(LimbRandom& random, int digits, bool carryHeavy) {
  std::string text = random.digitText(digits, carryHeavy);
  if ((text.back() - '0') % 2 == 0) text.back() = static_cast<char>(text.back() + 1);
  return text;
}

TEST(ModularPower, AgreesWithGmpOnRandomCandidatesAndWitnesses) {
  for (const int digits : {13, 14, 15, 16, 17, 23, 37, 46, 64, 99, 140, 181, 211, 250, 251}) {
    const auto seed = static_cast<std::uint64_t>(7000 + digits);
    SCOPED_TRACE("seed " + std::to_string(seed));
    LimbRandom random(seed);
    const int candidates = digits > 150 ? 2 : 4;
    for (int c = 0; c < candidates; ++c) {
      checkCandidate(oddText(random, digits, c % 2 == 1), random, digits > 150 ? 2 : 4);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(ModularPower, WitnessesLargerThanTheCandidate) {
  LimbRandom random(7100);
  for (const int digits : {13, 14}) {
    for (int c = 0; c < 6; ++c) {
      const std::string text = oddText(random, digits, c % 2 == 0);
      WorkingNumbers w;
      testing::setUpCandidate(w, text);
      const Mpz p(text);
      const double a = randomWitness(random, 14);
      if (mpz_cmp_d(p.get(), a) >= 0) continue;
      SCOPED_TRACE("seed 7100, p = " + text);
      checkPower(w, p, a);
    }
  }
}

TEST(ModularPower, SmallOddParts) {
  // d = 1 makes no step and leaves the witness itself; d = 3 makes one square
  // and one product.
  const struct {
    const char* candidate;
    int bits;
  } cases[] = {
      {"140737488355329", 0},                  // 2^47 + 1
      {"1267650600228229401496703205377", 0},  // 2^100 + 1
      {"422212465065985", 1},                  // 3 * 2^47 + 1
      {"3802951800684688204490109616129", 1},  // 3 * 2^100 + 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.candidate);
    WorkingNumbers w;
    testing::setUpCandidate(w, c.candidate);
    ASSERT_EQ(w.oddPartTopBit, c.bits);
    const Mpz p(c.candidate);
    for (const double a : {2.0, 99999.0, 12345678901234.0, 99999999999999.0}) {
      checkPower(w, p, a);
      testing::fillLimbs(w.accumulator, 0, w.candidate.topIndex, 0);
    }
  }
}

}  // namespace
}  // namespace primi::reference
