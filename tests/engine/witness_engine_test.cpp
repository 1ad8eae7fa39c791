#include "engine/witness_engine.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/montgomery_constants.hpp"
#include "engine/scalar_witness.hpp"
#include "engine/witness_vector.hpp"
#include "platform/cpu_features.hpp"
#include "reference/reference_witness.hpp"
#include "support/gmp_words.hpp"
#include "support/search_oracle.hpp"

namespace primi {
namespace {

using testing::fromWord;
using testing::Mpz;
using testing::powerPlus;
using testing::twoPowerPlus;
using testing::witnessPasses;

constexpr std::uint64_t kWitnessLimit = 100000000000000;  // 10^14

Mpz oddPartOf(const BinaryCandidate& c) {
  return testing::wordsValue(c.d.data(), kMaxCandidateWords);
}

// a^d mod p by the scalar form.
Mpz enginePower(const BinaryCandidate& c, std::uint64_t a) {
  std::array<std::uint64_t, kMaxCandidateWords> r{};
  scalarPower(c, a, r.data());
  return testing::wordsValue(r.data(), scalarWords(c));
}

// 2^(64 n) mod p to the power k.
Mpz montgomeryRadixPower(const Mpz& p, int n, int k) {
  Mpz r;
  mpz_ui_pow_ui(r.get(), 2, static_cast<unsigned long>(64 * n * k));
  mpz_mod(r.get(), r.get(), p.get());
  return r;
}

Mpz fromWords(const std::array<std::uint64_t, kMaxCandidateWords>& x) {
  return testing::wordsValue(x.data(), kMaxCandidateWords);
}

// The value of the 52-bit limbs x[0..n-1].
template <std::size_t K>
Mpz limbs52Value(const std::array<std::uint64_t, K>& x, int n) {
  Mpz value;
  for (int j = n - 1; j >= 0; --j) {
    mpz_mul_2exp(value.get(), value.get(), 52);
    mpz_add_ui(value.get(), value.get(),
               static_cast<unsigned long>(x[static_cast<std::size_t>(j)]));
  }
  return value;
}

// The vector form's fields: the least L with bits(p) + 2 <= 52 L, up to 17,
// and none above that or where the vector forms do not run.
void checkVectorFields(const BinaryCandidate& c, const Mpz& p, bool withVectorForm) {
  const auto bits = static_cast<int>(mpz_sizeinbase(p.get(), 2));
  const VectorCandidate& v = c.vector;
  if (!withVectorForm || bits + 2 > 52 * kMaxVectorLimbs) {
    EXPECT_EQ(v.limbs, 0);
    return;
  }
  ASSERT_EQ(v.limbs, (bits + 2 + 51) / 52);
  EXPECT_EQ(v.s, c.s);
  EXPECT_EQ(v.dBits, c.dBits);
  EXPECT_EQ(v.d, c.d);
  EXPECT_EQ(mpz_cmp(limbs52Value(v.p, kMaxVectorLimbs).get(), p.get()), 0);
  EXPECT_EQ((v.p[0] * v.pInverse) & kLimbMask52, kLimbMask52);  // p p' = -1 mod 2^52
  Mpz one;
  mpz_ui_pow_ui(one.get(), 2, static_cast<unsigned long>(52 * v.limbs));
  Mpz rSquared;
  mpz_mul(rSquared.get(), one.get(), one.get());
  mpz_mod(one.get(), one.get(), p.get());
  mpz_mod(rSquared.get(), rSquared.get(), p.get());
  if (v.limbs <= kMaxResidueLimbs) {
    EXPECT_EQ(limbs52Value(v.one, kMaxVectorLimbs).text(), one.text());
    EXPECT_EQ(limbs52Value(v.rSquared, kMaxVectorLimbs).text(), rSquared.text());
  } else {
    EXPECT_EQ(limbs52Value(v.one, kMaxVectorLimbs).text(), "0");
    EXPECT_EQ(limbs52Value(v.rSquared, kMaxVectorLimbs).text(), "0");
  }
  for (int j = 0; j < kMaxVectorLimbs; ++j) {
    const auto k = static_cast<std::size_t>(j);
    EXPECT_LE(v.p[k] | v.one[k] | v.rSquared[k], kLimbMask52) << "limb " << j;
  }
}

// Every field of the binary candidate against GMP.
void checkFields(const BinaryCandidate& c, const Mpz& p, bool withVectorForm = true) {
  EXPECT_EQ(mpz_cmp(fromWords(c.p).get(), p.get()), 0);
  EXPECT_EQ(c.words, static_cast<int>((mpz_sizeinbase(p.get(), 2) + 63) / 64));
  Mpz pLess1;
  mpz_sub_ui(pLess1.get(), p.get(), 1);
  const auto s = static_cast<int>(mpz_scan1(pLess1.get(), 0));
  Mpz d;
  mpz_fdiv_q_2exp(d.get(), pLess1.get(), static_cast<unsigned long>(s));
  EXPECT_EQ(c.s, s);
  EXPECT_EQ(mpz_cmp(oddPartOf(c).get(), d.get()), 0);
  EXPECT_EQ(c.dBits, static_cast<int>(mpz_sizeinbase(d.get(), 2)));
  EXPECT_EQ(c.p[0] * c.pInverse, ~std::uint64_t{0});  // p p' = -1 mod 2^64
  // The scalar form's R: one word more than p where its top word is too
  // large for the loose range and there is no tight one.
  const bool tight = mpz_sizeinbase(p.get(), 2) > static_cast<std::size_t>(64 * c.words - 2);
  const int words = tight && c.words > kMaxTightWords ? c.words + 1 : c.words;
  EXPECT_EQ(scalarWords(c), words);
  const Mpz one = montgomeryRadixPower(p, words, 1);
  Mpz minusOne;
  mpz_sub(minusOne.get(), p.get(), one.get());
  EXPECT_EQ(mpz_cmp(fromWords(c.one).get(), one.get()), 0);
  EXPECT_EQ(mpz_cmp(fromWords(c.minusOne).get(), minusOne.get()), 0);
  EXPECT_EQ(mpz_cmp(fromWords(c.rSquared).get(), montgomeryRadixPower(p, words, 2).get()), 0);
  checkVectorFields(c, p, withVectorForm);
}

// a^d mod p by the vector form with the same candidate in every lane, and by
// the one with a candidate per lane.
Mpz vectorPower(const BinaryCandidate& c, std::uint64_t a, bool perLane) {
  VectorPower power{};
  const VectorCandidate* lane = &c.vector;
  if (perLane) {
    vectorPowerEach(&lane, &a, 1, &power);
  } else {
    vectorPowerSame(c.vector, &a, 1, &power);
  }
  return limbs52Value(power, c.vector.limbs);
}

// One witness: the power against mpz_powm, the verdict of every call of the
// engine against GMP's strong test.
void checkWitness(const WitnessEngine& engine, const BinaryCandidate& c, const Mpz& p,
                  std::uint64_t a) {
  SCOPED_TRACE("a = " + std::to_string(a));
  Mpz expected;
  mpz_powm(expected.get(), fromWord(a).get(), oddPartOf(c).get(), p.get());
  EXPECT_EQ(enginePower(c, a).text(), expected.text());
  if (engine.usesVectors() && c.vector.limbs != 0) {
    EXPECT_EQ(vectorPower(c, a, false).text(), expected.text());
    EXPECT_EQ(vectorPower(c, a, true).text(), expected.text());
  }
  const bool passes = witnessPasses(p, a);
  EXPECT_EQ(engine.passes(c, a), passes);
  EXPECT_EQ(engine.allPass(c, &a, 1), passes);
  const BinaryCandidate* lane = &c;
  EXPECT_EQ(engine.passEach(&lane, &a, 1), passes ? 1u : 0u);
}

std::uint64_t randomWitness(std::mt19937_64& random) {
  return std::uniform_int_distribution<std::uint64_t>(2, kWitnessLimit - 1)(random);
}

// The fields of p's candidate, then the witnesses 2, p - 2 (where that is a
// witness), three random ones and `extra`.
void checkCandidate(const WitnessEngine& engine, const Mpz& p, std::mt19937_64& random,
                    const std::vector<std::uint64_t>& extra = {}) {
  SCOPED_TRACE("p = " + p.text());
  const BinaryCandidate c = testing::binaryCandidateOf(p);
  checkFields(c, p);
  std::vector<std::uint64_t> witnesses = extra;
  witnesses.push_back(2);
  if (mpz_cmp_ui(p.get(), kWitnessLimit + 1) < 0) witnesses.push_back(mpz_get_ui(p.get()) - 2);
  for (int i = 0; i < 3; ++i) witnesses.push_back(randomWitness(random));
  for (const std::uint64_t a : witnesses) checkWitness(engine, c, p, a);
}

bool isProbablePrime(const Mpz& n) {
  return mpz_probab_prime_p(n.get(), 25) != 0;
}

// The largest prime below n.
Mpz primeBelow(const Mpz& n) {
  Mpz q;
  mpz_sub_ui(q.get(), n.get(), 1);
  if (mpz_even_p(q.get())) mpz_sub_ui(q.get(), q.get(), 1);
  while (!isProbablePrime(q)) mpz_sub_ui(q.get(), q.get(), 2);
  return q;
}

// A prime k 2^e + 1 of exactly `bits` bits with e about half of them or more:
// a long squaring phase.
Mpz primeWithLongSquaringPhase(std::mt19937_64& random, int bits) {
  for (;;) {
    const int e = std::uniform_int_distribution<int>(bits / 2, bits - 2)(random);
    Mpz k = testing::randomOfBits(random, bits - e);
    mpz_setbit(k.get(), 0);
    Mpz n;
    mpz_mul_2exp(n.get(), k.get(), static_cast<unsigned long>(e));
    mpz_add_ui(n.get(), n.get(), 1);
    if (mpz_sizeinbase(n.get(), 2) == static_cast<std::size_t>(bits) && isProbablePrime(n)) {
      return n;
    }
  }
}

// The engine with the scalar form only, and with the vector forms where the
// processor has them.
class WitnessEngineTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !readCpuFeatures().avx512ifma) GTEST_SKIP() << "no AVX-512 IFMA here";
  }
  WitnessEngine engineUnderTest() const {
    return WitnessEngine(GetParam() ? readCpuFeatures() : kPortableOnly);
  }
};

INSTANTIATE_TEST_SUITE_P(Forms, WitnessEngineTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& testInfo) {
                           return std::string(testInfo.param ? "Vector" : "Scalar");
                         });

TEST(NegatedInverse, TimesTheWordIsMinusOne) {
  std::mt19937_64 random(5001);
  for (std::uint64_t p0 : {std::uint64_t{1}, std::uint64_t{3}, ~std::uint64_t{0}}) {
    EXPECT_EQ(p0 * negatedInverse(p0), ~std::uint64_t{0}) << p0;
  }
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t p0 = random() | 1;
    ASSERT_EQ(p0 * negatedInverse(p0), ~std::uint64_t{0}) << p0;
  }
}

// For every word count: random odd numbers and primes of all bit lengths of
// that count, primes k 2^e + 1, and numbers just below 2^(64 N) and
// 2^(64 N - 2), each with its fields, powers and verdicts.
TEST_P(WitnessEngineTest, PowersAndVerdictsAgreeWithGmpAtEveryWordCount) {
  const WitnessEngine engine = engineUnderTest();
  ASSERT_EQ(engine.usesVectors(), GetParam());
  const unsigned long seed = 5002;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (int n = 1; n <= kMaxCandidateWords; ++n) {
    SCOPED_TRACE("words " + std::to_string(n));
    const int lowest = n == 1 ? 8 : 64 * (n - 1) + 1;
    // Every candidate of the largest count is in the loose range.
    const int highest = n == kMaxCandidateWords ? 64 * n - 2 : 64 * n;
    const auto bits = [&] { return std::uniform_int_distribution<int>(lowest, highest)(random); };
    std::vector<Mpz> numbers;
    for (int i = 0; i < 3; ++i) {
      Mpz odd = testing::randomOfBits(random, bits());
      mpz_setbit(odd.get(), 0);
      numbers.push_back(odd);
      Mpz prime;
      mpz_nextprime(prime.get(), testing::randomOfBits(random, bits() - 1).get());
      numbers.push_back(prime);
    }
    numbers.push_back(primeWithLongSquaringPhase(random, bits()));
    for (const int top : {64 * n, 64 * n - 2}) {
      if (top > highest) continue;
      const Mpz power = twoPowerPlus(static_cast<unsigned long>(top), 0);
      numbers.push_back(twoPowerPlus(static_cast<unsigned long>(top), -1));
      numbers.push_back(primeBelow(power));
    }
    if (64 * n - 1 <= highest)
      numbers.push_back(twoPowerPlus(static_cast<unsigned long>(64 * n - 2), 1));
    if (n > 1) numbers.push_back(twoPowerPlus(static_cast<unsigned long>(64 * (n - 1)), 1));
    for (const Mpz& p : numbers) checkCandidate(engine, p, random);
    if (HasFailure()) return;
  }
}

// Sizes the vector forms take their limbs by (52 bits each, 2 bits spare),
// and the candidates just above powers of ten.
TEST_P(WitnessEngineTest, NumbersNearTheLimbBoundariesAndPowersOfTen) {
  const WitnessEngine engine = engineUnderTest();
  ASSERT_EQ(engine.usesVectors(), GetParam());
  const unsigned long seed = 5003;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (unsigned long limbs = 1; limbs <= 17; ++limbs) {
    const Mpz power = twoPowerPlus(52 * limbs - 2, 0);
    checkCandidate(engine, twoPowerPlus(52 * limbs - 2, -1), random);
    checkCandidate(engine, primeBelow(power), random);
  }
  for (const unsigned long digits :
       {13ul, 14ul, 19ul, 20ul, 21ul, 39ul, 40ul, 100ul, 180ul, 251ul}) {
    for (const long c : {1l, 3l, 7l}) checkCandidate(engine, powerPlus(10, digits - 1, c), random);
    Mpz prime;
    mpz_nextprime(prime.get(), powerPlus(10, digits - 1, 0).get());
    checkCandidate(engine, prime, random);
  }
}

// Candidates of 13 and 14 digits are below the largest witnesses: witnesses
// at and above p, its multiples, and p - 1, p + 1 and their kind above p.
TEST_P(WitnessEngineTest, WitnessesAtAndAboveCandidatesOf13And14Digits) {
  const WitnessEngine engine = engineUnderTest();
  ASSERT_EQ(engine.usesVectors(), GetParam());
  const unsigned long seed = 5004;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (const unsigned long digits : {13ul, 14ul}) {
    std::vector<Mpz> numbers;
    Mpz start = powerPlus(10, digits - 1, 0);
    for (int i = 0; i < 3; ++i) {
      mpz_add_ui(start.get(), start.get(), random() % 1000000000000);
      Mpz prime;
      mpz_nextprime(prime.get(), start.get());
      numbers.push_back(prime);
      Mpz odd = start;
      mpz_setbit(odd.get(), 0);
      numbers.push_back(odd);
    }
    numbers.push_back(primeBelow(powerPlus(10, digits, 0)));
    for (const Mpz& p : numbers) {
      const std::uint64_t v = mpz_get_ui(p.get());
      std::vector<std::uint64_t> witnesses = {
          v, v - 1, v + 1, v + 2, 2 * v - 1, 2 * v + 1, 2 * v, (kWitnessLimit - 1) / v * v};
      for (std::uint64_t k = 3; k * v + 1 < kWitnessLimit; k += 5) {
        witnesses.push_back(k * v - 1);
        witnesses.push_back(k * v + 1);
      }
      witnesses.push_back(
          std::uniform_int_distribution<std::uint64_t>(v, kWitnessLimit - 1)(random));
      checkCandidate(engine, p, random, witnesses);
    }
  }
}

// Known answers: the three primes of the list from 10^12 with the first three
// witnesses of a draw, strong pseudoprimes to every prime base up to a bound,
// and a Mersenne prime.
TEST_P(WitnessEngineTest, ListFromTenToTheTwelveAndKnownStrongPseudoprimes) {
  const WitnessEngine engine = engineUnderTest();
  ASSERT_EQ(engine.usesVectors(), GetParam());
  const std::uint64_t draw[] = {1628839969, 4599573, 8274286985};
  for (std::uint64_t n = 1000000000001; n <= 1000000000063; n += 2) {
    const BinaryCandidate c = testing::binaryCandidateOf(fromWord(n));
    const bool listed = n == 1000000000039 || n == 1000000000061 || n == 1000000000063;
    EXPECT_EQ(engine.allPass(c, draw, 3), listed) << n;
  }

  struct Case {
    const char* n;
    std::vector<std::uint64_t> liars;
    std::uint64_t witness;
  };
  const Case cases[] = {
      {"3825123056546413051", {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31}, 37},
      {"318665857834031151167461", {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}, 41},
  };
  for (const Case& k : cases) {
    const BinaryCandidate c = testing::binaryCandidateOf(Mpz(k.n));
    EXPECT_TRUE(engine.allPass(c, k.liars.data(), static_cast<int>(k.liars.size()))) << k.n;
    EXPECT_FALSE(engine.passes(c, k.witness)) << k.n;
    std::vector<std::uint64_t> all = k.liars;
    all.push_back(k.witness);
    EXPECT_FALSE(engine.allPass(c, all.data(), static_cast<int>(all.size()))) << k.n;
  }

  std::mt19937_64 random(5005);
  const BinaryCandidate mersenne = testing::binaryCandidateOf(twoPowerPlus(607, -1));
  EXPECT_EQ(mersenne.s, 1);
  EXPECT_EQ(mersenne.dBits, 606);
  std::vector<std::uint64_t> witnesses;
  for (int i = 0; i < 24; ++i) witnesses.push_back(randomWitness(random));
  EXPECT_TRUE(engine.allPass(mersenne, witnesses.data(), 24));
}

// allPass is every test passing; passEach gives each lane's own verdict, lanes
// of different sizes and kinds side by side.
TEST_P(WitnessEngineTest, AllPassAndPassEachAreTheSingleTestsTogether) {
  const WitnessEngine engine = engineUnderTest();
  ASSERT_EQ(engine.usesVectors(), GetParam());
  const unsigned long seed = 5006;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (int round = 0; round < 4; ++round) {
    std::vector<Mpz> numbers;
    std::vector<BinaryCandidate> candidates;
    std::uint64_t witnesses[kEngineLanes];
    for (int lane = 0; lane < kEngineLanes; ++lane) {
      Mpz n = testing::randomOfBits(random, std::uniform_int_distribution<int>(40, 834)(random));
      if (lane % 2 == 0) mpz_nextprime(n.get(), n.get());
      mpz_setbit(n.get(), 0);
      numbers.push_back(n);
      candidates.push_back(testing::binaryCandidateOf(n));
      witnesses[lane] = randomWitness(random);
    }
    std::vector<const BinaryCandidate*> lanes;
    for (const BinaryCandidate& c : candidates) lanes.push_back(&c);
    for (int count = 0; count <= kEngineLanes; count += 3) {
      std::uint32_t expected = 0;
      for (int lane = 0; lane < count; ++lane) {
        if (witnessPasses(numbers[static_cast<std::size_t>(lane)], witnesses[lane])) {
          expected |= 1u << lane;
        }
      }
      EXPECT_EQ(engine.passEach(lanes.data(), witnesses, count), expected) << "count " << count;
    }
    // The prime of lane 0 passes all 24; the composite of lane 1 exactly when
    // every single test passes.
    std::vector<std::uint64_t> bases;
    for (int i = 0; i < 24; ++i) bases.push_back(randomWitness(random));
    EXPECT_TRUE(engine.allPass(candidates[0], bases.data(), 24));
    EXPECT_TRUE(engine.allPass(candidates[1], bases.data(), 0));
    bool all = true;
    for (const std::uint64_t a : bases) all = all && witnessPasses(numbers[1], a);
    EXPECT_EQ(engine.allPass(candidates[1], bases.data(), 24), all);
  }
}

// Witnesses 2 to 25 of a batch: bit i of allPassOrProvenEach is whether every
// one of candidate i's 24 tests passes, for primes and composites of 40 to
// 160 bits (one to three 52-bit limbs, where they go two side by side, and
// below 2^64, where the proof stands for the tests of a prime), strong
// pseudoprimes to the bases 2 and 3, to 2 to 19 in one limb and to 2 to 23 in
// two, and larger ones among them.
TEST_P(WitnessEngineTest, AllPassOrProvenEachIsEveryCandidatesTestsTogether) {
  const WitnessEngine engine = engineUnderTest();
  const unsigned long seed = 7117;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (int round = 0; round < 4; ++round) {
    std::vector<Mpz> numbers;
    std::vector<BinaryCandidate> candidates;
    std::vector<std::vector<std::uint64_t>> bases;
    for (int lane = 0; lane < kEngineLanes; ++lane) {
      const int bits = lane == 15 ? std::uniform_int_distribution<int>(161, 834)(random)
                                  : std::uniform_int_distribution<int>(40, 160)(random);
      Mpz n = testing::randomOfBits(random, bits);
      if (lane % 4 != 3) mpz_nextprime(n.get(), n.get());
      if (lane == 7) n = Mpz("3825123056546413051");  // strong to the bases 2 to 23
      if (lane == 11) n = Mpz("1000000000039");
      if (lane == 3) n = Mpz("341550071728321");  // strong to 2 to 19, in one limb
      mpz_setbit(n.get(), 0);
      numbers.push_back(n);
      candidates.push_back(testing::binaryCandidateOf(n));
      std::vector<std::uint64_t> a;
      for (int i = 0; i < kFurtherBases; ++i) a.push_back(randomWitness(random));
      if (lane == 7) {
        const std::uint64_t small[] = {2, 3, 5, 7, 11, 13, 17, 19, 23};
        for (int i = 0; i < 9; ++i) a[static_cast<std::size_t>(i)] = small[i];
      }
      if (lane == 11) a[3] = 2 * 1000000000039;
      if (lane == 3) {
        // A composite that the proof finds and that passes every one of its
        // witnesses: the witnesses decide.
        const std::uint64_t small[] = {2, 3, 5, 7, 11, 13, 17, 19};
        for (int i = 0; i < kFurtherBases; ++i) a[static_cast<std::size_t>(i)] = small[i % 8];
      }
      bases.push_back(a);
    }
    std::vector<const BinaryCandidate*> lanes;
    std::vector<const std::uint64_t*> laneBases;
    for (int lane = 0; lane < kEngineLanes; ++lane) {
      lanes.push_back(&candidates[static_cast<std::size_t>(lane)]);
      laneBases.push_back(bases[static_cast<std::size_t>(lane)].data());
    }
    for (const int count : {kEngineLanes, 5, 1, 0}) {
      std::uint32_t expected = 0;
      for (int lane = 0; lane < count; ++lane) {
        const auto k = static_cast<std::size_t>(lane);
        bool all = true;
        for (const std::uint64_t a : bases[k]) all = all && witnessPasses(numbers[k], a);
        if (all) expected |= 1u << lane;
        EXPECT_EQ(engine.allPassOrProven(candidates[k], bases[k].data(), kFurtherBases), all)
            << numbers[k].text();
      }
      EXPECT_EQ(engine.allPassOrProvenEach(lanes.data(), laneBases.data(), count), expected)
          << "count " << count;
    }
  }
}

// From the limbs of base 10^k as the reference's set-up builds them: the same
// candidate as from its value, with s as the split of p - 1 gives it.
TEST_P(WitnessEngineTest, TheReferenceCandidateFromItsLimbs) {
  const WitnessEngine engine = engineUnderTest();
  ASSERT_EQ(engine.usesVectors(), GetParam());
  const unsigned long seed = 5007;
  SCOPED_TRACE("seed " + std::to_string(seed));
  testing::LimbRandom random(seed);
  auto w = std::make_unique<reference::WorkingNumbers>();
  for (int digits = 13; digits <= 251; digits += 3) {
    std::string text = random.digitText(digits, digits % 2 == 0);
    if ((text.back() - '0') % 2 == 0) text.back() = static_cast<char>(text.back() + 1);
    SCOPED_TRACE("p = " + text);
    testing::setUpCandidate(*w, text);
    BinaryCandidate c;
    for (auto* words : {&c.p, &c.d, &c.one, &c.minusOne, &c.rSquared}) {
      words->fill(~std::uint64_t{0});  // every word is written
    }
    reference::binaryFromLimbs(*w, engine.usesVectors(), c);
    checkFields(c, Mpz(text), engine.usesVectors());
    for (int i = c.words; i < kMaxCandidateWords; ++i) {
      const auto k = static_cast<std::size_t>(i);
      EXPECT_EQ(c.p[k] | c.d[k] | c.one[k] | c.minusOne[k] | c.rSquared[k], 0u) << "word " << i;
    }
  }
}

// The verdict of every witness and the power itself, by both forms, equal to
// those of the straightforward test on the limbs of base 10^k, over primes,
// products of two primes and random odd numbers of 13 to 251 digits. The
// straightforward test costs about the cube of the digit count, so most sizes
// drawn are small.
TEST(WitnessEngineReferenceTest, VerdictsAndPowersEqualTheReferenceFrom13To251Digits) {
  // Both forms against one run of the reference, the dearest part by far.
  const WitnessEngine scalar(kPortableOnly);
  const WitnessEngine vector(readCpuFeatures());
  ASSERT_FALSE(scalar.usesVectors());
  std::vector<const WitnessEngine*> engines{&scalar};
  if (readCpuFeatures().avx512ifma) {
    ASSERT_TRUE(vector.usesVectors());
    engines.push_back(&vector);
  }
  const unsigned long seed = 5008;
  SCOPED_TRACE("seed " + std::to_string(seed));
  testing::LimbRandom random(seed);
  auto w = std::make_unique<reference::WorkingNumbers>();
  constexpr int kRounds = 210;
  for (int round = 0; round < kRounds; ++round) {
    const double u = static_cast<double>((round * 97) % kRounds + 1) / kRounds;
    const int digits = 13 + static_cast<int>(238 * u * u * u);
    Mpz n = random.number(digits, round % 5 == 0);
    if (round % 3 == 0) mpz_nextprime(n.get(), n.get());
    if (round % 3 == 1) {
      Mpz q;
      mpz_nextprime(q.get(), random.number(digits / 2, false).get());
      mpz_fdiv_q(n.get(), n.get(), q.get());
      mpz_nextprime(n.get(), n.get());
      mpz_mul(n.get(), n.get(), q.get());
    }
    mpz_setbit(n.get(), 0);
    const std::string text = n.text();
    if (text.size() < 13 || text.size() > 251) continue;
    SCOPED_TRACE("p = " + text);
    testing::setUpCandidate(*w, text);
    BinaryCandidate candidates[2];
    for (std::size_t e = 0; e < engines.size(); ++e) {
      reference::binaryFromLimbs(*w, engines[e]->usesVectors(), candidates[e]);
    }
    const int witnesses = round % 3 == 0 && digits < 60 ? 3 : 1;
    for (int k = 0; k < witnesses; ++k) {
      const auto witnessDigits = static_cast<int>(1 + random.below(14));
      auto a = static_cast<std::uint64_t>(mpz_get_d(random.number(witnessDigits, false).get()));
      if (a < 2) a = 2;
      SCOPED_TRACE("a = " + std::to_string(a));
      testing::fillLimbs(w->accumulator, 0, w->candidate.topIndex, 0);
      const bool multiple = reference::referenceIsMultiple(*w, static_cast<double>(a));
      Mpz x;
      if (!multiple) {
        reference::referencePower(*w, static_cast<double>(a));
        x = testing::limbsValue(w->accumulator, w->candidate.topIndex, w->limbBase);
        mpz_mod(x.get(), x.get(), n.get());
      }
      const bool passed = multiple || reference::referenceChecks(*w);
      for (std::size_t e = 0; e < engines.size(); ++e) {
        const WitnessEngine& engine = *engines[e];
        const BinaryCandidate& c = candidates[e];
        SCOPED_TRACE(engine.usesVectors() ? "vector forms" : "scalar form");
        if (!multiple) {
          EXPECT_EQ(enginePower(c, a).text(), x.text());
        }
        EXPECT_EQ(engine.passes(c, a), passed);
        EXPECT_EQ(engine.allPass(c, &a, 1), passed);
        const BinaryCandidate* lane = &c;
        EXPECT_EQ(engine.passEach(&lane, &a, 1), passed ? 1u : 0u);
      }
    }
    if (HasFailure()) return;
  }
}

// Montgomery products and squares at the edges of their operand range, for
// every word count of p and both ranges where the form has them: the result
// within the bound (2p where 4p < R, p in the tight range) and equal to
// a b R^-1 mod p. A tight p above kMaxTightWords words runs in the loose
// range of one word more.
void checkProductEdges(const Mpz& p, int words, bool tight) {
  const BinaryCandidate c = testing::binaryCandidateOf(p);
  ASSERT_EQ(c.words, words);
  const ScalarParts& form = scalarParts(c);
  ASSERT_EQ((c.p[static_cast<std::size_t>(words - 1)] >> 62) != 0, tight);
  const bool tightRange = tight && words <= kMaxTightWords;
  const int formWords = tight && !tightRange ? words + 1 : words;
  ASSERT_EQ(scalarWords(c), formWords);
  Mpz bound;
  mpz_mul_ui(bound.get(), p.get(), tightRange ? 1 : 2);
  Mpz rInverse = montgomeryRadixPower(p, formWords, 1);
  mpz_invert(rInverse.get(), rInverse.get(), p.get());
  std::vector<Mpz> operands;
  for (const unsigned long offset : {0ul, 1ul, 2ul}) {
    Mpz low;
    mpz_set_ui(low.get(), offset);
    operands.push_back(low);
    Mpz high;
    mpz_sub_ui(high.get(), bound.get(), offset + 1);
    operands.push_back(high);
  }
  Mpz middle;
  mpz_fdiv_q_2exp(middle.get(), bound.get(), 1);
  operands.push_back(middle);
  using Value = std::array<std::uint64_t, kMaxCandidateWords>;
  const auto check = [&](const Value& r, const Mpz& a, const Mpz& b) {
    const Mpz value = testing::wordsValue(r.data(), formWords);
    Mpz expected;
    mpz_mul(expected.get(), a.get(), b.get());
    mpz_mul(expected.get(), expected.get(), rInverse.get());
    Mpz residue;
    mpz_mod(residue.get(), value.get(), p.get());
    mpz_mod(expected.get(), expected.get(), p.get());
    EXPECT_LT(mpz_cmp(value.get(), bound.get()), 0) << "a = " << a.text() << ", b = " << b.text();
    EXPECT_EQ(residue.text(), expected.text()) << "a = " << a.text() << ", b = " << b.text();
  };
  for (const Mpz& a : operands) {
    Value x{};
    testing::mpzToWords(a.get(), formWords, x.data());
    Value r{};
    form.square(c, x.data(), r.data());
    check(r, a, a);
    for (const Mpz& b : operands) {
      Value y{};
      testing::mpzToWords(b.get(), formWords, y.data());
      form.product(c, x.data(), y.data(), r.data());
      check(r, a, b);
    }
  }
}

TEST(MontgomeryProduct, OperandsAtTheEdgesGiveTheProductBelowTheBound) {
  const unsigned long seed = 5009;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (int n = 1; n <= kMaxCandidateWords; ++n) {
    SCOPED_TRACE("words " + std::to_string(n));
    for (const int bits : {64 * n, 64 * n - 1, 64 * n - 2, 64 * n - 3, n == 1 ? 33 : 64 * n - 63}) {
      // Every candidate of the largest count is in the loose range.
      if (n == kMaxCandidateWords && bits > 64 * n - 2) continue;
      Mpz p = testing::randomOfBits(random, bits);
      mpz_setbit(p.get(), 0);
      SCOPED_TRACE("p = " + p.text());
      checkProductEdges(p, n, bits > 64 * n - 2);
    }
  }
}

}  // namespace
}  // namespace primi
