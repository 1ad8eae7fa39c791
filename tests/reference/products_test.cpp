#include "reference/products.hpp"

#include <gtest/gtest.h>

#include <string>

#include "reference/reduction.hpp"
#include "support/gmp_limbs.hpp"

namespace primi::reference {
namespace {

using testing::LimbRandom;
using testing::Mpz;

enum class Operand { kRandom, kCarryHeavy, kAllMaximal };

// Fills x[0..top]: its true top lies `slack` limbs below top, with zeros in
// between; slots above top hold 0.5, which no product may read.
void makeOperand(LimbRandom& random, LimbNumber& x, int top, int slack, double base, Operand kind) {
  testing::fillLimbs(x, 0, kLimbSlots - 1, 0.5);
  for (int i = 0; i <= top; ++i) {
    if (i > top - slack) {
      x[i] = 0;
    } else if (kind == Operand::kAllMaximal) {
      x[i] = base - 1;
    } else {
      x[i] = kind == Operand::kCarryHeavy ? random.carryHeavyLimb(base) : random.limb(base);
    }
  }
}

// Multiplies x[0..tX] by y[0..tY] (y may be x) into a buffer that holds zeros
// in [0..tX+tY+1] and 0.5 above, and checks the product against GMP.
void checkProduct(const LimbNumber& x, int tX, const LimbNumber& y, int tY, double base) {
  const int top = tX + tY + 1;
  LimbNumber buffer;
  testing::fillLimbs(buffer, 0, kLimbSlots - 1, 0.5);
  testing::fillLimbs(buffer, 0, top, 0);
  multiplyLimbs(x, tX, y, tY, buffer, base);

  Mpz expected;
  mpz_mul(expected, testing::limbsValue(x, tX, base), testing::limbsValue(y, tY, base));
  LimbNumber limbs;
  testing::mpzToLimbsAt(expected, base, top, limbs);
  for (int i = 0; i <= top; ++i) ASSERT_EQ(buffer[i], limbs[i]) << "position " << i;
  for (int i = top + 1; i < kLimbSlots; ++i) ASSERT_EQ(buffer[i], 0.5) << "position " << i;
}

TEST(MultiplyLimbs, AgreesWithGmp) {
  for (const int width : {5, 6, 7}) {
    const double base = limbBaseFor(width);
    const auto seed = static_cast<std::uint64_t>(100 + width);
    SCOPED_TRACE("seed " + std::to_string(seed));
    LimbRandom random(seed);
    for (int n = 0; n < 300; ++n) {
      const auto kind = static_cast<Operand>(n % 3);
      // Top indices up to a candidate's T + 1, the operands the power multiplies.
      const int tX = static_cast<int>(random.below(kMaxCandidateLimbs + 1));
      const int tY =
          random.chance(25) ? tX : static_cast<int>(random.below(kMaxCandidateLimbs + 1));
      const int slackX = random.chance(30) ? static_cast<int>(random.below(3)) : 0;
      const int slackY = random.chance(30) ? static_cast<int>(random.below(3)) : 0;
      SCOPED_TRACE("case " + std::to_string(n) + ": tX " + std::to_string(tX) + ", tY " +
                   std::to_string(tY));
      LimbNumber x;
      LimbNumber y;
      makeOperand(random, x, tX, std::min(slackX, tX), base, kind);
      makeOperand(random, y, tY, std::min(slackY, tY), base, kind);
      checkProduct(x, tX, y, tY, base);
      checkProduct(x, tX, x, tX, base);  // a square: one number as both operands
      if (HasFatalFailure()) return;
    }
  }
}

TEST(MultiplyLimbs, SingleLimbs) {
  const double base = limbBaseFor(7);
  LimbNumber x;
  testing::fillLimbs(x, 1, kLimbSlots - 1, 0.5);
  for (const double limb : {0.0, 1.0, 3162.0, 3163.0, 9999999.0}) {
    x[0] = limb;
    checkProduct(x, 0, x, 0, base);
  }

  // A square below B leaves position 1 at 0, and the trim lowers its top to 0.
  LimbNumber buffer;
  x[0] = 3162;  // 3162^2 < 10^7 <= 3163^2
  multiplyLimbs(x, 0, x, 0, buffer, base);
  EXPECT_EQ(buffer[0], 3162.0 * 3162.0);
  EXPECT_EQ(trimmedProductTop(buffer, 1), 0);
  buffer[0] = 0;
  x[0] = 3163;
  multiplyLimbs(x, 0, x, 0, buffer, base);
  EXPECT_EQ(trimmedProductTop(buffer, 1), 1);
}

TEST(MultiplyLimbs, BuffersHoldZerosAgainAfterEachUse) {
  // The three uses as the power and the squaring phase make them: the square
  // of the running square reduced in its buffer and moved out from T, the
  // product moved out from its trimmed top, and the squaring phase's square
  // moved out from its untrimmed top.
  for (const int digits : {13, 15, 17, 64, 250}) {
    const auto seed = static_cast<std::uint64_t>(200 + digits);
    SCOPED_TRACE("seed " + std::to_string(seed));
    LimbRandom random(seed);
    WorkingNumbers w;
    testing::setUpCandidate(w, random.digitText(digits, true) + "1");
    const int t = w.candidate.topIndex;
    const double base = w.limbBase;
    const Modulus m = w.modulus();
    for (int n = 0; n < 20; ++n) {
      const auto kind = static_cast<Operand>(n % 3);
      makeOperand(random, w.runningSquare, t + 1, 1, base, kind);
      w.squareTop = t + 1;
      multiplyLimbs(w.runningSquare, w.squareTop, w.runningSquare, w.squareTop, w.squareBuffer,
                    base);
      w.productTop = trimmedProductTop(w.squareBuffer, 2 * w.squareTop + 1);
      reduceSquare(w.squareBuffer, w.productTop, m, w.reductionAlignment);
      moveLimbs(w.squareBuffer, t, w.runningSquare);
      ASSERT_TRUE(testing::limbsAreZero(w.squareBuffer, 0, kLimbSlots - 1));

      makeOperand(random, w.accumulator, t, static_cast<int>(random.below(2)), base, kind);
      w.squareTop = w.reductionAlignment;
      multiplyLimbs(w.accumulator, t, w.runningSquare, w.squareTop, w.productBuffer, base);
      w.productTop = trimmedProductTop(w.productBuffer, w.squareTop + t + 1);
      moveLimbs(w.productBuffer, w.productTop, w.accumulator);
      ASSERT_TRUE(testing::limbsAreZero(w.productBuffer, 0, kLimbSlots - 1));

      const int xTop = static_cast<int>(random.below(static_cast<std::uint64_t>(t + 1)));
      makeOperand(random, w.accumulator, xTop, random.chance(20) ? 1 : 0, base, kind);
      multiplyLimbs(w.accumulator, xTop, w.accumulator, xTop, w.squareBuffer, base);
      moveLimbs(w.squareBuffer, 2 * xTop + 1, w.accumulator);
      ASSERT_TRUE(testing::limbsAreZero(w.squareBuffer, 0, kLimbSlots - 1));
    }
  }
}

}  // namespace
}  // namespace primi::reference
