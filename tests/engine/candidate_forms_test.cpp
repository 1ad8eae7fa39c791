// What the search asks of the engine for each candidate: the constants of the
// form that runs, from the division by a reciprocal (and below 2^64 one
// division each), and the verdict of witnesses 2 to 25 with the proof of
// primality below 2^64 in their place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "engine/montgomery_constants.hpp"
#include "engine/witness_engine.hpp"
#include "engine/word_montgomery.hpp"
#include "platform/cpu_features.hpp"
#include "support/gmp_words.hpp"
#include "support/search_oracle.hpp"

namespace primi {
namespace {

using testing::Mpz;

__extension__ using Wide = unsigned __int128;

// floor((u1 2^64 + u0) / d) and the remainder by GMP.
Mpz quotientOf(std::uint64_t u1, std::uint64_t u0, std::uint64_t d, Mpz* remainder = nullptr) {
  const std::uint64_t words[2] = {u0, u1};
  const Mpz n = testing::wordsValue(words, 2);
  Mpz q;
  Mpz r;
  mpz_fdiv_qr(q.get(), r.get(), n.get(), testing::fromWord(d).get());
  if (remainder != nullptr) *remainder = r;
  return q;
}

// The quotient by the reciprocal and the remainder by one division, at the
// ends of their ranges and at random.
TEST(WordDivisionTest, QuotientByTheReciprocalAndRemainderOfTwoWords) {
  const std::uint64_t seed = 6101;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  const std::uint64_t top = std::uint64_t{1} << 63;
  std::vector<std::uint64_t> divisors = {top, top + 1, ~std::uint64_t{0}, ~std::uint64_t{0} - 1,
                                         0xB504F333F9DE6484u};
  for (int i = 0; i < 200; ++i) divisors.push_back(random() | top);
  for (const std::uint64_t d : divisors) {
    const WordReciprocal reciprocal(d);
    EXPECT_EQ(reciprocal.divisor(), d);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> dividends = {
        {0, 0}, {0, ~std::uint64_t{0}}, {d - 1, ~std::uint64_t{0}}, {d - 1, 0}, {1, 0}};
    for (int i = 0; i < 50; ++i) dividends.emplace_back(random() % d, random());
    for (const auto& [u1, u0] : dividends) {
      Mpz r;
      const Mpz q = quotientOf(u1, u0, d, &r);
      ASSERT_EQ(testing::fromWord(reciprocal.quotient(u1, u0)).text(), q.text())
          << u1 << ":" << u0 << " / " << d;
      ASSERT_EQ(testing::fromWord(remainderWide(u1, u0, d)).text(), r.text());
    }
  }
  // Divisors of any size for the remainder.
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t d = (random() >> (random() % 63)) | 1;
    const std::uint64_t u1 = d == 1 ? 0 : random() % d;
    const std::uint64_t u0 = random();
    Mpz r;
    quotientOf(u1, u0, d, &r);
    ASSERT_EQ(testing::fromWord(remainderWide(u1, u0, d)).text(), r.text()) << "by " << d;
  }
}

// R mod p and R^2 mod p for p of n words, R = 2^(64 n) and, from two words
// on, R = 2^(64 (n + 1)), against GMP: one word (one division each) and
// several (the reciprocal of the top word), at the ends of the range of top
// words and at random.
void expectResidues(const Mpz& p, int n) {
  std::array<Word, kMaxCandidateWords> words{};
  testing::mpzToWords(p.get(), n, words.data());
  for (int w = n; w <= std::min(n == 1 ? 1 : n + 1, kMaxCandidateWords); ++w) {
    std::array<Word, kMaxCandidateWords> r{};
    std::array<Word, kMaxCandidateWords> r2{};
    montgomeryResidues(words.data(), n, w, r.data(), r2.data());
    for (const int k : {1, 2}) {
      Mpz expected;
      mpz_ui_pow_ui(expected.get(), 2, static_cast<unsigned long>(64 * w * k));
      mpz_mod(expected.get(), expected.get(), p.get());
      EXPECT_EQ(testing::wordsValue((k == 1 ? r : r2).data(), kMaxCandidateWords).text(),
                expected.text())
          << "R^" << k << " mod " << p.text() << ", R = 2^" << 64 * w;
    }
  }
}

void expectResiduesOfSizes(std::mt19937_64& random, int n) {
  for (const int bits : {64 * n - 63, 64 * n - 1, 64 * n, 64 * (n - 1) + 2}) {
    if (bits < 2) continue;
    for (int i = 0; i < 30; ++i) {
      Mpz p = testing::randomOfBits(random, bits);
      mpz_setbit(p.get(), 0);
      expectResidues(p, n);
    }
  }
  // 2^(64 n) - 1, and the top word 1 over the rest 0: the quotients at their
  // largest.
  expectResidues(testing::twoPowerPlus(static_cast<unsigned long>(64 * n), -1), n);
  if (n > 1) expectResidues(testing::twoPowerPlus(static_cast<unsigned long>(64 * n - 64), 1), n);
}

TEST(MontgomeryResiduesTest, RadixAndItsSquareModuloP) {
  const std::uint64_t seed = 6102;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  expectResidues(Mpz("3"), 1);
  for (int n = 1; n <= kMaxCandidateWords; ++n) {
    SCOPED_TRACE("words " + std::to_string(n));
    expectResiduesOfSizes(random, n);
  }
}

// The engine's own completion gives the fields its form reads as
// completeBinaryCandidate gives them: the vector form where vectors run, the
// scalar constants elsewhere. One candidate is completed again and again, as
// a search's are, down from 832 bits to one word at the end: nothing of a
// larger candidate stays in a smaller one's fields.
TEST(EngineCompletionTest, TheFieldsOfTheFormThatRuns) {
  const std::uint64_t seed = 6103;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::vector<CpuFeatures> forms = {kPortableOnly};
  if (readCpuFeatures().avx512ifma) forms.push_back(readCpuFeatures());
  for (const CpuFeatures& cpu : forms) {
    const WitnessEngine engine(cpu);
    BinaryCandidate c;
    for (const int bits : {40, 50, 51, 63, 64, 65, 104, 105, 128, 200, 500, 832, 64, 50, 40}) {
      Mpz p = testing::randomOfBits(random, bits);
      mpz_setbit(p.get(), 0);
      SCOPED_TRACE("p = " + p.text());
      const BinaryCandidate full = testing::binaryCandidateOf(p);
      c.words = full.words;
      c.p = full.p;
      engine.complete(c);
      // p - 1 = 2^s d by GMP.
      Mpz d;
      mpz_sub_ui(d.get(), p.get(), 1);
      const auto s = static_cast<int>(mpz_scan1(d.get(), 0));
      mpz_fdiv_q_2exp(d.get(), d.get(), static_cast<mp_bitcnt_t>(s));
      EXPECT_EQ(c.s, s);
      EXPECT_EQ(testing::wordsValue(c.d.data(), kMaxCandidateWords).text(), d.text());
      EXPECT_EQ(c.dBits, static_cast<int>(mpz_sizeinbase(d.get(), 2)));
      EXPECT_EQ(c.s, full.s);
      EXPECT_EQ(c.d, full.d);
      EXPECT_EQ(c.dBits, full.dBits);
      if (engine.usesVectors()) {
        ASSERT_EQ(c.vector.limbs, full.vector.limbs);
        EXPECT_EQ(c.vector.p, full.vector.p);
        EXPECT_EQ(c.vector.one, full.vector.one);
        EXPECT_EQ(c.vector.rSquared, full.vector.rSquared);
        EXPECT_EQ(c.vector.pInverse, full.vector.pInverse);
        EXPECT_EQ(c.vector.d, full.vector.d);
      } else {
        EXPECT_EQ(c.vector.limbs, 0);
        EXPECT_EQ(c.pInverse, full.pInverse);
        EXPECT_EQ(c.one, full.one);
        EXPECT_EQ(c.minusOne, full.minusOne);
        EXPECT_EQ(c.rSquared, full.rSquared);
      }
    }
  }
}

// Whether every witness passes, by GMP.
bool allPassByGmp(const Mpz& p, const std::vector<std::uint64_t>& a) {
  for (const std::uint64_t x : a) {
    if (!testing::witnessPasses(p, x)) return false;
  }
  return true;
}

// allPassOrProven gives allPass's verdict: for primes below 2^64, for
// composites, and for strong pseudoprimes to every base they are given (a
// composite that passes all its witnesses keeps that verdict), in every form;
// above 2^64 there is no proof and the witnesses decide.
TEST(EngineCompletionTest, ProofBelowTwoTo64GivesTheVerdictOfTheWitnesses) {
  const std::uint64_t seed = 6104;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  const std::vector<std::uint64_t> smallBases = {2, 3,  5,  7,  11, 13, 17, 19, 23, 3, 2,  5,
                                                 7, 11, 13, 17, 19, 23, 2,  3,  5,  7, 11, 13};
  struct Case {
    const char* p;
    bool allSmallBasesPass;  // a strong pseudoprime to 2 to 23, or a prime
  };
  const std::vector<Case> cases = {
      {"1000000000039", true},
      {"3825123056546413051", true},       // 2 to 23
      {"318665857834031151167461", true},  // 2 to 37, above 2^64
      {"18446744073709551557", true},      // 2^64 - 59
      {"1000000000037", false},
      {"18446744073709551615", false},
      {"2152302898747", false},  // a strong pseudoprime to 2 to 11 only
  };
  std::vector<CpuFeatures> forms = {kPortableOnly};
  if (readCpuFeatures().avx512ifma) forms.push_back(readCpuFeatures());
  for (const CpuFeatures& cpu : forms) {
    const WitnessEngine engine(cpu);
    for (const Case& k : cases) {
      SCOPED_TRACE("p = " + std::string(k.p));
      const Mpz p(k.p);
      BinaryCandidate c = testing::binaryCandidateOf(p);
      EXPECT_EQ(allPassByGmp(p, smallBases), k.allSmallBasesPass);
      EXPECT_EQ(engine.allPassOrProven(c, smallBases.data(), 24), k.allSmallBasesPass);
      std::vector<std::uint64_t> bases;
      for (int i = 0; i < 24; ++i) bases.push_back(2 + random() % 99999999999998u);
      EXPECT_EQ(engine.allPassOrProven(c, bases.data(), 24), allPassByGmp(p, bases));
      EXPECT_EQ(engine.allPassOrProven(c, bases.data(), 24), engine.allPass(c, bases.data(), 24));
    }
    // Random odd numbers of 40 to 70 bits, primes among them a third of the time.
    for (int i = 0; i < 300; ++i) {
      Mpz p = testing::randomOfBits(random, 40 + static_cast<int>(random() % 31));
      mpz_setbit(p.get(), 0);
      if (i % 3 == 0) mpz_nextprime(p.get(), p.get());
      const BinaryCandidate c = testing::binaryCandidateOf(p);
      std::vector<std::uint64_t> bases;
      for (int j = 0; j < 24; ++j) bases.push_back(2 + random() % 99999999999998u);
      ASSERT_EQ(engine.allPassOrProven(c, bases.data(), 24), allPassByGmp(p, bases))
          << "p = " << p.text();
    }
  }
}

}  // namespace
}  // namespace primi
