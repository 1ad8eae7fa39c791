// The fast limb kernels side by side with the straightforward operations: the
// same limbs in every working number at every point where another operation
// reads them, on every kernel path this machine runs, at all three widths and
// every digit count from 13 to 251.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bignum/halving.hpp"
#include "bignum/halving_fast.hpp"
#include "bignum/limb_kernels.hpp"
#include "bignum/modular_power.hpp"
#include "bignum/modular_power_fast.hpp"
#include "bignum/products.hpp"
#include "bignum/reduction.hpp"
#include "support/gmp_limbs.hpp"
#include "support/kernel_paths.hpp"

namespace primi {
namespace {

using testing::LimbRandom;
using testing::Mpz;

const char* pathName(KernelPath path) {
  return path == KernelPath::kPortable ? "portable" : "avx512";
}

// An odd decimal text of `digits` digits without a leading zero.
std::string oddText(LimbRandom& random, int digits, bool carryHeavy) {
  std::string text = random.digitText(digits, carryHeavy);
  char& last = text.back();
  if ((last - '0') % 2 == 0) ++last;
  return text;
}

bool sameLimbs(const LimbNumber& a, const LimbNumber& b) {
  return a.limb == b.limb;
}

// The first slot where two numbers differ, for the failure message.
int firstDifference(const LimbNumber& a, const LimbNumber& b) {
  for (int i = 0; i < kLimbSlots; ++i) {
    if (a[i] != b[i]) return i;
  }
  return -1;
}

// Two copies of one candidate's working numbers: `ref` driven by the
// straightforward operations, `fast` by the kernels.
struct SideBySide {
  std::unique_ptr<WorkingNumbers> ref = std::make_unique<WorkingNumbers>();
  std::unique_ptr<WorkingNumbers> fast = std::make_unique<WorkingNumbers>();
  LimbKernels kernels;
  std::string where;  // candidate, path and seed, for every failure

  void setUp(const std::string& text, KernelPath path, std::uint64_t seed) {
    testing::setUpCandidate(*ref, text);
    testing::setUpCandidate(*fast, text);
    kernels = selectLimbKernels(ref->limbWidth, path);
    where = std::string(pathName(path)) + " p = " + text + " seed " + std::to_string(seed);
  }

  ::testing::AssertionResult same(const char* point, const LimbNumber& a, const LimbNumber& b) {
    if (sameLimbs(a, b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << point << " differs at slot " << firstDifference(a, b) << " (" << where << ")";
  }

  // Square of the running square, its reduction and the move.
  ::testing::AssertionResult squareStep() {
    WorkingNumbers& r = *ref;
    WorkingNumbers& f = *fast;
    multiplyLimbs(r.runningSquare, r.squareTop, r.runningSquare, r.squareTop, r.squareBuffer,
                  r.limbBase);
    kernels.multiply(f.runningSquare, f.squareTop, f.runningSquare, f.squareTop, f.squareBuffer);
    if (auto s = same("square buffer after the product", r.squareBuffer, f.squareBuffer); !s) {
      return s;
    }
    r.productTop = f.productTop = trimmedProductTop(r.squareBuffer, 2 * r.squareTop + 1);
    reduceSquare(r.squareBuffer, r.productTop, r.modulus(), r.reductionAlignment);
    kernels.reduceSquare(f.squareBuffer, f.productTop, f.modulus(), f.reductionAlignment);
    if (auto s = same("square buffer after reduceSquare", r.squareBuffer, f.squareBuffer); !s) {
      return s;
    }
    if (r.reductionAlignment != f.reductionAlignment) {
      return ::testing::AssertionFailure() << "alignment after reduceSquare (" << where << ")";
    }
    return moveSquare();
  }

  // Product of the accumulator by the running square, the move and reduceProduct.
  ::testing::AssertionResult productStep() {
    WorkingNumbers& r = *ref;
    WorkingNumbers& f = *fast;
    multiplyLimbs(r.accumulator, r.xTop, r.runningSquare, r.squareTop, r.productBuffer, r.limbBase);
    kernels.multiply(f.accumulator, f.xTop, f.runningSquare, f.squareTop, f.productBuffer);
    if (auto s = same("product buffer after the product", r.productBuffer, f.productBuffer); !s) {
      return s;
    }
    r.productTop = f.productTop = trimmedProductTop(r.productBuffer, r.squareTop + r.xTop + 1);
    moveLimbs(r.productBuffer, r.productTop, r.accumulator);
    moveLimbs(f.productBuffer, f.productTop, f.accumulator);
    if (auto s = same("accumulator after the move", r.accumulator, f.accumulator); !s) return s;
    reduceProduct(r.accumulator, r.productTop, r.modulus(), r.reductionAlignment);
    kernels.reduceProduct(f.accumulator, f.productTop, f.modulus(), f.reductionAlignment);
    if (auto s = same("accumulator after reduceProduct", r.accumulator, f.accumulator); !s) {
      return s;
    }
    if (r.reductionAlignment != f.reductionAlignment) {
      return ::testing::AssertionFailure() << "alignment after reduceProduct (" << where << ")";
    }
    return ::testing::AssertionSuccess();
  }

  // The product of one power step and the square of the next, reduced side by
  // side by the kernels and one after the other by the straightforward form.
  ::testing::AssertionResult productThenSquareStep() {
    WorkingNumbers& r = *ref;
    WorkingNumbers& f = *fast;
    productStepReference();
    multiplyLimbs(r.runningSquare, r.squareTop, r.runningSquare, r.squareTop, r.squareBuffer,
                  r.limbBase);
    const int squareTop = trimmedProductTop(r.squareBuffer, 2 * r.squareTop + 1);
    reduceSquare(r.squareBuffer, squareTop, r.modulus(), r.reductionAlignment);

    kernels.multiply(f.accumulator, f.xTop, f.runningSquare, f.squareTop, f.productBuffer);
    const int productTop = trimmedProductTop(f.productBuffer, f.squareTop + f.xTop + 1);
    moveLimbs(f.productBuffer, productTop, f.accumulator);
    kernels.multiply(f.runningSquare, f.squareTop, f.runningSquare, f.squareTop, f.squareBuffer);
    kernels.reduceProductThenSquare(f.accumulator, productTop, f.squareBuffer, squareTop,
                                    f.modulus(), f.reductionAlignment);
    if (auto s = same("accumulator after the paired reduceProduct", r.accumulator, f.accumulator);
        !s) {
      return s;
    }
    if (auto s =
            same("square buffer after the paired reduceSquare", r.squareBuffer, f.squareBuffer);
        !s) {
      return s;
    }
    if (r.reductionAlignment != f.reductionAlignment) {
      return ::testing::AssertionFailure() << "alignment after the pair (" << where << ")";
    }
    if (auto s = same("product buffer after the pair", r.productBuffer, f.productBuffer); !s) {
      return s;
    }
    return moveSquare();
  }

  // The straightforward product step alone, for productThenSquareStep.
  void productStepReference() {
    WorkingNumbers& r = *ref;
    multiplyLimbs(r.accumulator, r.xTop, r.runningSquare, r.squareTop, r.productBuffer, r.limbBase);
    r.productTop = trimmedProductTop(r.productBuffer, r.squareTop + r.xTop + 1);
    moveLimbs(r.productBuffer, r.productTop, r.accumulator);
    reduceProduct(r.accumulator, r.productTop, r.modulus(), r.reductionAlignment);
  }

  // The reduced square moved into the running square, in both forms.
  ::testing::AssertionResult moveSquare() {
    WorkingNumbers& r = *ref;
    WorkingNumbers& f = *fast;
    const int t = r.candidate.topIndex;
    moveLimbs(r.squareBuffer, t, r.runningSquare);
    moveLimbs(f.squareBuffer, t, f.runningSquare);
    r.xTop = f.xTop = r.squareTop;
    r.squareTop = f.squareTop = r.reductionAlignment;
    return same("running square after the move", r.runningSquare, f.runningSquare);
  }

  // One square of the squaring phase, with the top index the test then finds.
  ::testing::AssertionResult squaringPhaseStep() {
    WorkingNumbers& r = *ref;
    WorkingNumbers& f = *fast;
    const int t = r.candidate.topIndex;
    const int top = 2 * r.xTop + 1;
    multiplyLimbs(r.accumulator, r.xTop, r.accumulator, r.xTop, r.squareBuffer, r.limbBase);
    moveLimbs(r.squareBuffer, top, r.accumulator);
    reduceSquaringPhase(r.accumulator, top, r.modulus(), r.reductionAlignment);
    squareAccumulatorFast(f, kernels);
    if (auto s = same("accumulator after reduceSquaringPhase", r.accumulator, f.accumulator); !s) {
      return s;
    }
    if (auto s = same("square buffer after the squaring phase", r.squareBuffer, f.squareBuffer);
        !s) {
      return s;
    }
    if (r.reductionAlignment != f.reductionAlignment) {
      return ::testing::AssertionFailure()
             << "alignment after the squaring phase (" << where << ")";
    }
    int x = t;
    while (x > 0 && r.accumulator[x] == 0) --x;
    r.xTop = f.xTop = x;
    return ::testing::AssertionSuccess();
  }
};

// Every digit count from 13 to 251 (all three widths), random and carry-heavy
// candidates and witnesses: the first `bits` steps of a power and then a
// squaring phase, compared after every product, reduction and move.
TEST(FastKernels, PowerStepsMatchTheStraightforwardOperationsAtEveryPoint) {
  for (const KernelPath path : testing::availableKernelPaths()) {
    for (int digits = 13; digits <= 251; ++digits) {
      for (const bool carryHeavy : {false, true}) {
        const std::uint64_t seed = 1000u * static_cast<std::uint64_t>(digits) + carryHeavy;
        LimbRandom random(seed);
        SideBySide run;
        run.setUp(oddText(random, digits, carryHeavy), path, seed);
        WorkingNumbers& r = *run.ref;
        WorkingNumbers& f = *run.fast;
        double a = 0;
        while (a < 2) a = static_cast<double>(random.below(100000000000000ull));
        r.xTop = f.xTop = witnessToLimbs(a, r.accumulator, r.limbWidth, r.limbBase);
        witnessToLimbs(a, f.accumulator, f.limbWidth, f.limbBase);
        r.squareTop = f.squareTop = witnessToLimbs(a, r.runningSquare, r.limbWidth, r.limbBase);
        witnessToLimbs(a, f.runningSquare, f.limbWidth, f.limbBase);
        // Square 1, then each step's product with the next square, or the
        // next square alone where the bit is 0, and a last product alone.
        ASSERT_TRUE(run.squareStep());
        for (int k = 1; k <= 14; ++k) {
          if (random.chance(60)) {
            ASSERT_TRUE(run.productThenSquareStep()) << "step " << k;
          } else {
            ASSERT_TRUE(run.squareStep()) << "step " << k;
          }
        }
        ASSERT_TRUE(run.productStep());
        for (int k = 1; k <= 4; ++k) ASSERT_TRUE(run.squaringPhaseStep()) << "squaring " << k;
      }
    }
  }
}

// Whole powers through modularPowerFast: every working number and index ends
// as the straightforward power leaves it, and the accumulator is congruent to
// a^d modulo p.
TEST(FastKernels, WholePowersLeaveTheSameWorkingNumbers) {
  const int digitCounts[] = {13, 14, 15, 17, 37, 46, 50, 64, 100, 181, 211, 235, 250, 251};
  for (const KernelPath path : testing::availableKernelPaths()) {
    for (const int digits : digitCounts) {
      const std::uint64_t seed = 77u + static_cast<std::uint64_t>(digits);
      LimbRandom random(seed);
      SideBySide run;
      run.setUp(oddText(random, digits, digits % 2 == 0), path, seed);
      const double a = 2 + static_cast<double>(random.below(99999999999998ull));
      modularPower(*run.ref, a);
      modularPowerFast(*run.fast, a, run.kernels);
      const WorkingNumbers& r = *run.ref;
      const WorkingNumbers& f = *run.fast;
      EXPECT_TRUE(run.same("accumulator", r.accumulator, f.accumulator));
      EXPECT_TRUE(run.same("running square", r.runningSquare, f.runningSquare));
      EXPECT_TRUE(run.same("square buffer", r.squareBuffer, f.squareBuffer));
      EXPECT_TRUE(run.same("product buffer", r.productBuffer, f.productBuffer));
      EXPECT_EQ(r.xTop, f.xTop) << run.where;
      EXPECT_EQ(r.squareTop, f.squareTop) << run.where;
      EXPECT_EQ(r.productTop, f.productTop) << run.where;
      EXPECT_EQ(r.reductionAlignment, f.reductionAlignment) << run.where;

      const Mpz p = testing::limbsValue(f.candidate, f.candidate.topIndex, f.limbBase);
      const Mpz d = testing::limbsValue(f.oddPart, f.oddPartTop, f.limbBase);
      Mpz witness;
      mpz_set_d(witness, a);
      Mpz expected;
      mpz_powm(expected, witness, d, p);
      Mpz x = testing::limbsValue(f.accumulator, f.productTop, f.limbBase);
      mpz_mod(x, x, p);
      EXPECT_EQ(mpz_cmp(x, expected), 0) << run.where;
    }
  }
}

// Each reduction on its own, from numbers with limbs drawn from 0, 1, B - 1
// and random values, moduli whose top limb is 1 or B - 1 among them, and both
// alignments on entry.
TEST(FastKernels, ReductionsMatchOnCarryHeavyNumbers) {
  for (const KernelPath path : testing::availableKernelPaths()) {
    for (int digits = 13; digits <= 251; digits += 3) {
      const std::uint64_t seed = 5000u + static_cast<std::uint64_t>(digits);
      LimbRandom random(seed);
      const int width = chooseLimbWidth(digits);
      const double base = limbBaseFor(width);
      const LimbKernels kernels = selectLimbKernels(width, path);
      LimbNumber p;
      const int t =
          limbsFromText(oddText(random, digits, true), width, p, *std::make_unique<ChunkTexts>());
      for (int trial = 0; trial < 12; ++trial) {
        if (trial % 4 == 1) p[t] = 1;
        if (trial % 4 == 2) p[t] = base - 1;
        const Modulus m{&p, t, base};
        auto x = std::make_unique<LimbNumber>();
        const int top = t + 1 + static_cast<int>(random.below(static_cast<std::uint64_t>(t + 3)));
        random.fillLimbs(*x, top, base, trial % 2 == 0);
        const int entry = t + static_cast<int>(random.below(2));
        const std::string where = std::string(pathName(path)) + " digits " +
                                  std::to_string(digits) + " seed " + std::to_string(seed) +
                                  " trial " + std::to_string(trial);
        const ReduceKernel fastKinds[] = {kernels.reduceSquare, kernels.reduceProduct,
                                          kernels.reduceSquaringPhase};
        const ReduceKernel refKinds[] = {reduceSquare, reduceProduct, reduceSquaringPhase};
        for (int kind = 0; kind < 3; ++kind) {
          auto expected = std::make_unique<LimbNumber>(*x);
          auto actual = std::make_unique<LimbNumber>(*x);
          int refAlignment = entry;
          int fastAlignment = entry;
          refKinds[kind](*expected, top, m, refAlignment);
          fastKinds[kind](*actual, top, m, fastAlignment);
          EXPECT_EQ(firstDifference(*expected, *actual), -1) << where << " kind " << kind;
          EXPECT_EQ(refAlignment, fastAlignment) << where << " kind " << kind;
        }
      }
    }
  }
}

// Products against GMP and the row-by-row form: operands of B - 1 throughout,
// carry-heavy and random limbs, top indices above the highest non-zero limb.
TEST(FastKernels, ProductsMatchGmpAndTheRowByRowForm) {
  for (const KernelPath path : testing::availableKernelPaths()) {
    for (const int width : {5, 6, 7}) {
      const double base = limbBaseFor(width);
      const MultiplyKernel multiply = selectLimbKernels(width, path).multiply;
      LimbRandom random(31u * static_cast<std::uint64_t>(width));
      for (int trial = 0; trial < 300; ++trial) {
        const int maxTop = width == 7 ? 36 : width == 6 ? 42 : 47;
        const int tX = static_cast<int>(random.below(static_cast<std::uint64_t>(maxTop + 1)));
        const int tY = static_cast<int>(random.below(static_cast<std::uint64_t>(maxTop + 1)));
        auto x = std::make_unique<LimbNumber>();
        auto y = std::make_unique<LimbNumber>();
        if (trial % 5 == 0) {
          testing::fillLimbs(*x, 0, tX, base - 1);
          testing::fillLimbs(*y, 0, tY, base - 1);
        } else {
          random.fillLimbs(*x, tX, base, trial % 2 == 0);
          random.fillLimbs(*y, tY, base, trial % 3 == 0);
        }
        if (trial % 7 == 0) (*x)[tX] = 0;
        const bool square = trial % 4 == 0;
        const LimbNumber& yy = square ? *x : *y;
        const int tYY = square ? tX : tY;
        auto expected = std::make_unique<LimbNumber>();
        auto actual = std::make_unique<LimbNumber>();
        multiplyLimbs(*x, tX, yy, tYY, *expected, base);
        multiply(*x, tX, yy, tYY, *actual);
        ASSERT_EQ(firstDifference(*expected, *actual), -1)
            << pathName(path) << " width " << width << " trial " << trial;
        Mpz product;
        mpz_mul(product, testing::limbsValue(*x, tX, base), testing::limbsValue(yy, tYY, base));
        EXPECT_EQ(mpz_cmp(product, testing::limbsValue(*actual, tX + tYY + 1, base)), 0);
      }
    }
  }
}

// The split p - 1 = 2^s * d and the bits of d, at every digit count and on
// the forms that stress them: 2^s + 1, odd parts just below a power of two,
// p = 3 (mod 4), and p - 1 divisible by 2^32 and more.
TEST(FastKernels, HalvingGivesTheSameOddPartAndBits) {
  std::vector<std::string> texts;
  LimbRandom random(424242);
  for (int digits = 13; digits <= 251; ++digits) {
    texts.push_back(oddText(random, digits, digits % 2 == 1));
  }
  for (const unsigned s : {40u, 64u, 100u, 607u, 830u}) {
    Mpz v;
    mpz_ui_pow_ui(v, 2, s);
    Mpz w;
    mpz_add_ui(w, v, 1);
    texts.push_back(w.text());  // d = 1
    mpz_sub_ui(w, v, 1);
    mpz_mul_2exp(w, w, 1);
    mpz_add_ui(w, w, 1);
    texts.push_back(w.text());  // d = 2^s - 1
    mpz_ui_pow_ui(w, 10, 40 + s / 5);
    mpz_mul_2exp(v, v, 0);
    mpz_add_ui(w, w, 3);
    texts.push_back(w.text());  // p = 3 (mod 4)
  }
  {
    Mpz w;
    mpz_ui_pow_ui(w, 2, 70);
    mpz_mul_ui(w, w, 123456789);
    mpz_add_ui(w, w, 1);
    texts.push_back(w.text());  // p - 1 = 2^70 * odd
  }
  for (const std::string& text : texts) {
    if (text.size() < 13 || text.size() > 251) continue;
    auto r = std::make_unique<WorkingNumbers>();
    auto f = std::make_unique<WorkingNumbers>();
    testing::setUpCandidate(*r, text);
    f->limbWidth = r->limbWidth;
    f->limbBase = r->limbBase;
    f->clearForSetUp();
    limbsFromText(text, f->limbWidth, f->candidate, f->chunkText);
    for (int i = f->candidate.topIndex; i >= 1; --i) f->oddPart[i] = f->candidate[i];
    f->oddPart[0] = f->candidate[0] - 1;
    splitTwoPowerFast(*f);
    EXPECT_TRUE(sameLimbs(r->oddPart, f->oddPart)) << text;
    EXPECT_EQ(r->oddPartTop, f->oddPartTop) << text;
    EXPECT_EQ(r->twoExponent, f->twoExponent) << text;
    for (int i = 0; i <= r->oddPartTop; ++i) {
      ASSERT_EQ(f->oddPartCopy[i], r->oddPart[i]) << text << " limb " << i;
    }
    expandOddPartBitsFast(*f);
    EXPECT_TRUE(sameLimbs(r->oddPartCopy, f->oddPartCopy)) << text;
    EXPECT_EQ(r->oddPartTopBit, f->oddPartTopBit) << text;
    EXPECT_TRUE(r->oddPartBits == f->oddPartBits) << text;
  }
}

}  // namespace
}  // namespace primi
