#include "reference/reduction.hpp"

#include <gtest/gtest.h>

#include <string>

#include "reference/halving.hpp"
#include "reference/products.hpp"
#include "support/gmp_limbs.hpp"

namespace primi::reference {
namespace {

using testing::LimbRandom;
using testing::Mpz;

// A modulus of T + 1 limbs at the given width; its top limb is drawn from 1,
// B - 1 and random values, the others carry-heavy or uniform.
struct TestModulus {
  LimbNumber p;
  Mpz value;
  Modulus m;
};

void makeModulus(LimbRandom& random, int width, int t, TestModulus& out) {
  const double base = limbBaseFor(width);
  testing::fillLimbs(out.p, 0, kLimbSlots - 1, 0.5);
  random.fillLimbs(out.p, t, base, random.chance(50));
  switch (random.below(4)) {
    case 0:
      out.p[t] = 1;
      break;
    case 1:
      out.p[t] = base - 1;
      break;
    default:
      out.p[t] = 1 + static_cast<double>(random.below(static_cast<std::uint64_t>(base - 1)));
  }
  if (static_cast<long>(out.p[0]) % 2 == 0) out.p[0] += 1;
  out.p.topIndex = t;
  testing::limbsToMpz(out.value, out.p, t, base);
  out.m = Modulus{&out.p, t, base};
}

// x[0..top] carry-heavy or uniform, 0.5 above top (never read).
Mpz makeInput(LimbRandom& random, LimbNumber& x, int top, double base) {
  testing::fillLimbs(x, 0, kLimbSlots - 1, 0.5);
  random.fillLimbs(x, top, base, random.chance(50));
  return testing::limbsValue(x, top, base);
}

enum class Variant { kSquare, kProduct, kSquaringPhase };

// The result is congruent to the input, its limbs lie in 0 to B - 1 and are 0
// above T; where `bounded`, limb T is at most P(T), so x < (P(T) + 1) * B^T.
void checkResult(const LimbNumber& x, int top, const Mpz& input, const TestModulus& tm,
                 bool bounded) {
  const int t = tm.m.top;
  const double base = tm.m.base;
  for (int i = 0; i <= top; ++i) ASSERT_TRUE(x[i] >= 0 && x[i] < base) << "limb " << i;
  if (top > t) {
    EXPECT_TRUE(testing::limbsAreZero(x, t + 1, top));
  }
  Mpz a;
  Mpz b;
  mpz_mod(a, testing::limbsValue(x, top, base), tm.value);
  mpz_mod(b, input, tm.value);
  EXPECT_EQ(mpz_cmp(a, b), 0);
  if (bounded) {
    EXPECT_LE(x[t], tm.p[t]);
    Mpz bound;
    mpz_ui_pow_ui(bound, static_cast<unsigned long>(base), static_cast<unsigned long>(t));
    mpz_mul_ui(bound, bound, static_cast<unsigned long>(tm.p[t] + 1));
    EXPECT_LT(mpz_cmp(testing::limbsValue(x, std::min(top, t), base).get(), bound.get()), 0);
  }
}

// Random inputs for each variant, at every width and at sizes from 2 to
// kMaxCandidateLimbs limbs, with the entry state each variant meets in the
// power and the squaring phase.
void checkVariant(Variant variant, std::uint64_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  LimbRandom random(seed);
  for (int n = 0; n < 600; ++n) {
    const int width = 5 + static_cast<int>(random.below(3));
    const int t =
        1 + static_cast<int>(random.below(random.chance(70) ? 8 : kMaxCandidateLimbs - 1));
    SCOPED_TRACE("case " + std::to_string(n));
    TestModulus tm;
    makeModulus(random, width, t, tm);
    LimbNumber x;
    int alignment = 0;
    int top = 0;
    switch (variant) {
      case Variant::kSquare:
        top = static_cast<int>(random.below(static_cast<std::uint64_t>(2 * t + 4)));
        alignment = static_cast<int>(random.below(static_cast<std::uint64_t>(t + 2)));
        break;
      case Variant::kProduct:
        alignment = t + static_cast<int>(random.below(2));
        top = alignment +
              static_cast<int>(random.below(static_cast<std::uint64_t>(2 * t + 4 - alignment)));
        break;
      case Variant::kSquaringPhase: {
        const int xTop = static_cast<int>(random.below(static_cast<std::uint64_t>(t + 1)));
        top = random.chance(80) ? 2 * xTop + 1 : 2 * xTop;
        const int entry[] = {0, t, t + 1};
        alignment = entry[random.below(3)];
        break;
      }
    }
    const Mpz input = makeInput(random, x, top, tm.m.base);
    // From top = T the product's sweep steps at T + 1, which holds 0.
    if (variant == Variant::kProduct && top == t) x[t + 1] = 0;
    const LimbNumber before = x;
    const int alignmentBefore = alignment;
    switch (variant) {
      case Variant::kSquare: {
        reduceSquare(x, top, tm.m, alignment);
        // Limb T is bounded only after a last step with two limbs.
        const bool stepped = top >= t + 1;
        checkResult(x, top, input, tm, stepped && alignment == t + 1);
        if (!stepped) {
          EXPECT_EQ(alignment, t + 1);
          EXPECT_EQ(x.limb, before.limb);
        }
        EXPECT_TRUE(alignment == t || alignment == t + 1);
        break;
      }
      case Variant::kProduct:
        reduceProduct(x, top, tm.m, alignment);
        checkResult(x, top, input, tm, true);
        EXPECT_TRUE(alignment == t || alignment == t + 1);
        break;
      case Variant::kSquaringPhase: {
        const bool stepped = top > t || (top == t && before[t] > tm.p[t]);
        reduceSquaringPhase(x, top, tm.m, alignment);
        checkResult(x, top, input, tm, top >= t);
        if (stepped) {
          EXPECT_TRUE(alignment == t || alignment == t + 1);
        } else {
          EXPECT_EQ(alignment, alignmentBefore);
          EXPECT_EQ(x.limb, before.limb);
        }
        break;
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ReduceSquare, CongruentWithLimbsAboveTCleared) {
  checkVariant(Variant::kSquare, 301);
}

TEST(ReduceProduct, CongruentAndBelowTopLimbPlusOneTimesBToTheT) {
  checkVariant(Variant::kProduct, 302);
}

TEST(ReduceSquaringPhase, CongruentAndBelowTopLimbPlusOneTimesBToTheT) {
  checkVariant(Variant::kSquaringPhase, 303);
}

// One squaring of the squaring phase: the square of x[0..xTop] is formed in
// the buffer, moved into x from 2 * xTop + 1 down and reduced from there;
// gives the new top index (the highest non-zero limb from T down, or xTop
// when x is 0).
int squaringStep(LimbNumber& x, int xTop, LimbNumber& buffer, const Modulus& m, int& alignment) {
  multiplyLimbs(x, xTop, x, xTop, buffer, m.base);
  moveLimbs(buffer, 2 * xTop + 1, x);
  reduceSquaringPhase(x, 2 * xTop + 1, m, alignment);
  for (int i = m.top; i >= 0; --i) {
    if (x[i] > 0) return i;
  }
  return xTop;
}

TEST(ReduceSquaringPhase, SquareReachingExactlyTheTopLimb) {
  // x of (T + 1) / 2 limbs, T odd: the square's top position is T itself,
  // whatever alignment the previous reduction left.
  LimbRandom random(304);
  for (int n = 0; n < 400; ++n) {
    SCOPED_TRACE("seed 304, case " + std::to_string(n));
    const int width = 5 + static_cast<int>(random.below(3));
    const int t = 1 + 2 * static_cast<int>(random.below(20));
    TestModulus tm;
    makeModulus(random, width, t, tm);
    LimbNumber x;
    const int xTop = (t - 1) / 2;
    const Mpz value = makeInput(random, x, xTop, tm.m.base);
    Mpz square;
    mpz_mul(square, value, value);
    LimbNumber buffer;
    int alignment = static_cast<int>(random.below(2)) + t;
    squaringStep(x, xTop, buffer, tm.m, alignment);
    checkResult(x, t, square, tm, true);
    EXPECT_TRUE(testing::limbsAreZero(buffer, 0, kLimbSlots - 1));
    if (HasFailure()) return;
  }
}

TEST(ReduceSquaringPhase, SquareRootOfMinusOneEndsAtPMinusOne) {
  // 8544020^2 + 1 = 73 * 1000003804937: the square of x reduces to p - 1,
  // the only value congruent to -1 below the bound, from every alignment a
  // previous reduction or the set-up can leave.
  for (const int entry : {0, 1, 2}) {
    SCOPED_TRACE("alignment on entry " + std::to_string(entry));
    LimbNumber p;
    ChunkTexts chunks;
    ASSERT_EQ(limbsFromText("1000003804937", 7, p, chunks), 1);
    const Modulus m{&p, 1, limbBaseFor(7)};
    LimbNumber x;
    LimbNumber buffer;
    testing::fillLimbs(x, 1, kLimbSlots - 1, 0.5);
    x[0] = 8544020;
    int alignment = entry;
    EXPECT_EQ(squaringStep(x, 0, buffer, m, alignment), 1);
    EXPECT_EQ(x[1], 100000);
    EXPECT_EQ(x[0], 3804936);
  }
}

TEST(ReduceSquaringPhase, RepeatedSquaringRightAfterTheSetUp) {
  // For p = 2^s + 1 the power makes no step, so the squaring phase starts
  // with the alignment of the set-up, 0, and the squares of a short witness
  // lie below B^T at first; all s squarings reduce and stay congruent to
  // a^(2^k), below the bound once they reach limb T.
  const char* const candidates[] = {
      "1267650600228229401496703205377",  // 2^100 + 1
      "3579862989809370150552347991709354811340217396521331566180181212788883000669113019918160"
      "5332280785469286699386523749650092996075946341720875556282551955724525641092884974015127"
      "83350157684872347030630001028968155934491319200842197951919848388309286913",  // 2^829 + 1
  };
  for (const char* text : candidates) {
    WorkingNumbers w;
    testing::setUpCandidate(w, text);
    ASSERT_EQ(w.oddPartTopBit, 0);
    const TestModulus tm{w.candidate, Mpz(text), w.modulus()};
    for (const double a : {2.0, 12345678901234.0, 99999999999999.0}) {
      SCOPED_TRACE(std::string(text) + ", a = " + std::to_string(static_cast<long long>(a)));
      testing::fillLimbs(w.accumulator, 0, kLimbSlots - 1, 0);
      w.reductionAlignment = 0;
      int xTop = witnessToLimbs(a, w.accumulator, w.limbWidth, w.limbBase);
      Mpz expected;
      mpz_set_d(expected, a);
      for (int k = 1; k <= w.twoExponent; ++k) {
        xTop = squaringStep(w.accumulator, xTop, w.squareBuffer, tm.m, w.reductionAlignment);
        mpz_mul(expected, expected, expected);
        mpz_mod(expected, expected, tm.value);
        checkResult(w.accumulator, tm.m.top, expected, tm, true);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace primi::reference
