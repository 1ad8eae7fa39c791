#include <gmp.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bignum/working_numbers.hpp"
#include "search/driver.hpp"
#include "search/search_oracle.hpp"
#include "search/sprp_test.hpp"
#include "search/witnesses.hpp"

namespace primi {
namespace {

using testing::Mpz;
using testing::witnessPasses;

constexpr unsigned long long kWitnessLimit = 100000000000000;  // 10^14

// The working numbers after a set-up pass for the candidate `text`.
std::unique_ptr<WorkingNumbers> preparedFor(const std::string& text) {
  auto w = std::make_unique<WorkingNumbers>();
  beginSetUpPass(*w, static_cast<int>(text.size()));
  buildCandidate(*w, text);
  return w;
}

// Slots 1 to 25 from `witnesses`, repeated as often as needed.
WitnessTable tableOf(const std::vector<unsigned long long>& witnesses) {
  WitnessTable table;
  for (int j = 1; j <= kWitnessCount; ++j) {
    table.witnessValues[static_cast<std::size_t>(j)] =
        static_cast<double>(witnesses[static_cast<std::size_t>(j - 1) % witnesses.size()]);
  }
  return table;
}

const char* name(TestOutcome outcome) {
  return outcome == TestOutcome::kPrime ? "prime" : "composite";
}

TestOutcome outcomeOf(const Mpz& p, const WitnessTable& table) {
  auto w = preparedFor(p.text());
  return testCandidate(*w, table);
}

// Prime exactly when every one of the 25 witness tests passes.
TestOutcome expectedOutcome(const Mpz& p, const WitnessTable& table) {
  for (int j = 1; j <= kWitnessCount; ++j) {
    const auto a =
        static_cast<unsigned long long>(table.witnessValues[static_cast<std::size_t>(j)]);
    if (!witnessPasses(p, a)) return TestOutcome::kComposite;
  }
  return TestOutcome::kPrime;
}

void expectOutcome(const Mpz& p, const WitnessTable& table, TestOutcome expected) {
  SCOPED_TRACE("candidate " + p.text());
  ASSERT_EQ(name(expectedOutcome(p, table)), std::string(name(expected))) << "oracle disagrees";
  EXPECT_EQ(name(outcomeOf(p, table)), std::string(name(expected)));
}

class Randoms {
 public:
  explicit Randoms(unsigned long seed) : words_(seed) {
    gmp_randinit_mt(state_);
    gmp_randseed_ui(state_, seed);
  }
  ~Randoms() { gmp_randclear(state_); }
  Randoms(const Randoms&) = delete;
  Randoms& operator=(const Randoms&) = delete;

  // A random number of exactly `digits` decimal digits.
  Mpz number(int digits) {
    Mpz low;
    Mpz span;
    mpz_ui_pow_ui(low.get(), 10, static_cast<unsigned long>(digits - 1));
    mpz_mul_ui(span.get(), low.get(), 9);
    Mpz n;
    mpz_urandomm(n.get(), state_, span.get());
    mpz_add(n.get(), n.get(), low.get());
    return n;
  }

  // A random prime of exactly `digits` decimal digits.
  Mpz prime(int digits) {
    for (;;) {
      Mpz n = number(digits);
      mpz_nextprime(n.get(), n.get());
      if (mpz_sizeinbase(n.get(), 10) == static_cast<std::size_t>(digits) &&
          n.text().size() == static_cast<std::size_t>(digits)) {
        return n;
      }
    }
  }

  unsigned long long witness() {
    return std::uniform_int_distribution<unsigned long long>(2, kWitnessLimit - 1)(words_);
  }

  std::vector<unsigned long long> witnesses(int count) {
    std::vector<unsigned long long> all;
    for (int i = 0; i < count; ++i) all.push_back(witness());
    return all;
  }

 private:
  gmp_randstate_t state_;
  std::mt19937_64 words_;
};

Mpz product(const Mpz& a, const Mpz& b) {
  Mpz n;
  mpz_mul(n.get(), a.get(), b.get());
  return n;
}

unsigned long long toWord(const Mpz& n) {
  return mpz_get_ui(n.get());
}

TEST(TestCandidateTest, PrimesOf13To250DigitsPassEveryRandomWitness) {
  const unsigned long seed = 4101;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Randoms random(seed);
  for (int digits : {13, 14, 15, 16, 17, 20, 21, 37, 46, 64, 100, 140}) {
    const Mpz p = random.prime(digits);
    expectOutcome(p, tableOf(random.witnesses(kWitnessCount)), TestOutcome::kPrime);
  }
}

TEST(TestCandidateTest, CompositesOf13To250DigitsAreRejected) {
  const unsigned long seed = 4102;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Randoms random(seed);
  struct Shape {
    int first;
    int second;
  };
  // Two prime factors of the given sizes: a balanced product is the hardest
  // case for a test that looks at residues only.
  for (Shape shape :
       {Shape{7, 7}, Shape{3, 11}, Shape{8, 7}, Shape{10, 10}, Shape{20, 17}, Shape{50, 50},
        Shape{2, 98}, Shape{90, 91}, Shape{125, 125}, Shape{100, 151}}) {
    const Mpz n = product(random.prime(shape.first), random.prime(shape.second));
    expectOutcome(n, tableOf(random.witnesses(kWitnessCount)), TestOutcome::kComposite);
  }
  // The square of a prime, and random odd numbers of many sizes.
  const Mpz q = random.prime(10);
  expectOutcome(product(q, q), tableOf(random.witnesses(kWitnessCount)), TestOutcome::kComposite);
  for (int digits = 13; digits <= 250; digits += 17) {
    Mpz n = random.number(digits);
    if (mpz_even_p(n.get())) mpz_add_ui(n.get(), n.get(), 1);
    if (mpz_probab_prime_p(n.get(), 30) != 0) mpz_add_ui(n.get(), n.get(), 2);
    if (n.text().size() != static_cast<std::size_t>(digits)) continue;
    expectOutcome(n, tableOf(random.witnesses(kWitnessCount)), TestOutcome::kComposite);
  }
}

// Composites that pass the witness tests of every prime base up to a bound and
// fail the next prime base.
TEST(TestCandidateTest, StrongPseudoprimesPassTheirBasesAndFailTheNextOne) {
  struct Case {
    const char* candidate;
    std::vector<unsigned long long> passing;
    unsigned long long failing;
  };
  const Case cases[] = {
      {"3825123056546413051", {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31}, 37},
      {"318665857834031151167461", {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}, 41},
  };
  for (const Case& c : cases) {
    const Mpz n(c.candidate);
    ASSERT_EQ(mpz_probab_prime_p(n.get(), 30), 0);
    const WitnessTable liars = tableOf(c.passing);
    expectOutcome(n, liars, TestOutcome::kPrime);
    for (std::size_t slot : {1u, 12u, 25u}) {
      WitnessTable table = liars;
      table.witnessValues[slot] = static_cast<double>(c.failing);
      expectOutcome(n, table, TestOutcome::kComposite);
    }
  }
}

TEST(TestCandidateTest, MersennePrime607WithItsOddPartOf606Bits) {
  const unsigned long seed = 4103;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Randoms random(seed);
  const Mpz p = testing::twoPowerPlus(607, -1);
  auto w = preparedFor(p.text());
  EXPECT_EQ(w->twoExponent, 1);
  EXPECT_EQ(w->oddPartTopBit, 605);
  const WitnessTable table = tableOf(random.witnesses(kWitnessCount));
  EXPECT_EQ(name(testCandidate(*w, table)), std::string("prime"));
}

// p = q * (2q - 1) with q = 3 (mod 4) has s = 1 and a quarter of all residues
// as strong liars; a composite whose 25 witnesses are all liars is listed.
TEST(TestCandidateTest, WithOneSquaringOnlyLiarsPassAndAnyOtherWitnessFails) {
  const unsigned long seed = 4104;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Randoms random(seed);
  for (int digits : {7, 12, 30}) {
    Mpz q;
    Mpz r;
    do {
      q = random.prime(digits);
      mpz_mul_2exp(r.get(), q.get(), 1);
      mpz_sub_ui(r.get(), r.get(), 1);
    } while (mpz_fdiv_ui(q.get(), 4) != 3 || mpz_probab_prime_p(r.get(), 30) == 0);
    const Mpz n = product(q, r);
    ASSERT_EQ(mpz_fdiv_ui(n.get(), 4), 3u);
    std::vector<unsigned long long> liars;
    unsigned long long other = 0;
    while (liars.size() < kWitnessCount || other == 0) {
      const unsigned long long a = random.witness();
      if (witnessPasses(n, a)) {
        liars.push_back(a);
      } else {
        other = a;
      }
    }
    expectOutcome(n, tableOf(liars), TestOutcome::kPrime);
    WitnessTable table = tableOf(liars);
    table.witnessValues[25] = static_cast<double>(other);
    expectOutcome(n, table, TestOutcome::kComposite);

    // A prime with s = 1 passes every witness at the first check.
    const Mpz p = random.prime(2 * digits + 1);
    if (mpz_fdiv_ui(p.get(), 4) == 3) {
      expectOutcome(p, tableOf(random.witnesses(kWitnessCount)), TestOutcome::kPrime);
    }
  }
}

// The smallest k for which k * 10^7 + 1 is prime with 13 digits: limb 0 is 1 at
// width 7, so p(0) - 1 = 0, and s >= 7.
Mpz primeWithLimb0One() {
  Mpz p;
  mpz_ui_pow_ui(p.get(), 10, 12);
  mpz_add_ui(p.get(), p.get(), 1);
  while (mpz_probab_prime_p(p.get(), 30) == 0) mpz_add_ui(p.get(), p.get(), 10000000);
  return p;
}

TEST(TestCandidateTest, PMinus1ReachedAtEverySquaringOfAPrimeWhoseLimb0Is1) {
  const Mpz p = primeWithLimb0One();
  auto w = preparedFor(p.text());
  ASSERT_EQ((*w).candidate[0], 1);
  const int s = w->twoExponent;
  ASSERT_GE(s, 7);
  Mpz pLess1;
  mpz_sub_ui(pLess1.get(), p.get(), 1);
  unsigned long g = 2;
  {
    Mpz gz = testing::fromWord(g);
    while (mpz_legendre(gz.get(), p.get()) != -1) mpz_set_ui(gz.get(), ++g);
  }
  // g^(2^(s-1-r)) has a square that reaches p - 1 first at squaring r: the
  // first check (r = 0), every step of the squaring phase and its (s-1)-th.
  std::vector<unsigned long long> witnesses;
  for (int r = 0; r < s; ++r) {
    Mpz a = testing::fromWord(g);
    Mpz e;
    mpz_ui_pow_ui(e.get(), 2, static_cast<unsigned long>(s - 1 - r));
    mpz_powm(a.get(), a.get(), e.get(), p.get());
    witnesses.push_back(toWord(a));
    SCOPED_TRACE("witness " + a.text() + " for squaring " + std::to_string(r));
    expectOutcome(p, tableOf({toWord(a)}), TestOutcome::kPrime);
  }
  // x = 1 from p + 1, x = p - 1 (limb 0 of 0) from p - 1 itself and from 2p - 1.
  witnesses.push_back(toWord(p) + 1);
  witnesses.push_back(toWord(p) - 1);
  witnesses.push_back(2 * toWord(p) - 1);
  expectOutcome(p, tableOf(witnesses), TestOutcome::kPrime);
}

TEST(TestCandidateTest, CompositeWhoseLimb0Is1PassesOnlyItsLiars) {
  const unsigned long seed = 4105;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Randoms random(seed);
  // n = 1 (mod 10^7), 13 digits, with at least two prime factors.
  Mpz n;
  mpz_ui_pow_ui(n.get(), 10, 12);
  mpz_add_ui(n.get(), n.get(), 1 + 10000000);
  while (mpz_probab_prime_p(n.get(), 30) != 0) mpz_add_ui(n.get(), n.get(), 10000000);
  const unsigned long long v = toWord(n);
  // n - 1 and 2n - 1 leave x = n - 1, whose limb 0 is 0; n + 1 leaves x = 1.
  expectOutcome(n, tableOf({v - 1, v + 1, 2 * v - 1}), TestOutcome::kPrime);
  WitnessTable table = tableOf({v - 1, v + 1});
  table.witnessValues[20] = static_cast<double>(random.witness());
  expectOutcome(n, table, TestOutcome::kComposite);
}

// n = q * r with q = r = 1 (mod 8) and a = 1 (mod q), a = -1 (mod r): a^d = a
// is neither 1 nor n - 1, and its square is 1, which stays 1.
TEST(TestCandidateTest, ValueThatBecomes1InTheSquaringPhaseFails) {
  const unsigned long seed = 4106;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Randoms random(seed);
  Mpz q;
  Mpz r;
  do q = random.prime(7);
  while (mpz_fdiv_ui(q.get(), 8) != 1);
  do r = random.prime(7);
  while (mpz_fdiv_ui(r.get(), 8) != 1 || mpz_cmp(q.get(), r.get()) == 0);
  const Mpz n = product(q, r);
  // a = 1 + q * k with q * k = -2 (mod r).
  Mpz k;
  Mpz minus2;
  mpz_sub_ui(minus2.get(), r.get(), 2);
  mpz_invert(k.get(), q.get(), r.get());
  mpz_mul(k.get(), k.get(), minus2.get());
  mpz_mod(k.get(), k.get(), r.get());
  Mpz a = product(q, k);
  mpz_add_ui(a.get(), a.get(), 1);
  Mpz square;
  mpz_powm_ui(square.get(), a.get(), 2, n.get());
  ASSERT_EQ(mpz_cmp_ui(square.get(), 1), 0);
  auto w = preparedFor(n.text());
  ASSERT_GE(w->twoExponent, 3);
  expectOutcome(n, tableOf({toWord(a)}), TestOutcome::kComposite);
}

TEST(TestCandidateTest, WitnessThatIsAMultipleOfTheCandidateCountsAsPassed) {
  const unsigned long seed = 4107;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Randoms random(seed);
  for (int digits : {13, 14}) {
    const Mpz p = random.prime(digits);
    const unsigned long long v = toWord(p);
    const unsigned long long largest = (kWitnessLimit - 1) / v * v;
    std::vector<unsigned long long> witnesses = random.witnesses(kWitnessCount);
    witnesses[0] = v;
    witnesses[7] = largest;
    witnesses[24] = v + 2;  // larger than p, not a multiple
    if (2 * v < kWitnessLimit) witnesses[12] = 2 * v;
    expectOutcome(p, tableOf(witnesses), TestOutcome::kPrime);
  }
  // Multiples of a composite pass too; the witness after them still decides.
  Mpz n;
  do n = product(random.prime(6), random.prime(7));
  while (n.text().size() != 13);
  const unsigned long long v = toWord(n);
  std::vector<unsigned long long> multiples;
  for (unsigned long long m = v; m < kWitnessLimit; m += v) multiples.push_back(m);
  expectOutcome(n, tableOf(multiples), TestOutcome::kPrime);
  WitnessTable table = tableOf(multiples);
  table.witnessValues[25] = static_cast<double>(random.witness());
  expectOutcome(n, table, TestOutcome::kComposite);
}

TEST(TestCandidateTest, WitnessWithEveryPrimeFactorOfTheCandidateIsNoMultiple) {
  const unsigned long seed = 4108;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Randoms random(seed);
  // n = q^2 * r: a = q * r is not a multiple of n, but a^d = 0 (mod n).
  const Mpz q = random.prime(4);
  Mpz r;
  mpz_ui_pow_ui(r.get(), 10, 12);
  mpz_fdiv_q(r.get(), r.get(), product(q, q).get());
  mpz_nextprime(r.get(), r.get());
  const Mpz n = product(product(q, q), r);
  ASSERT_EQ(n.text().size(), 13u);
  expectOutcome(n, tableOf({toWord(product(q, r))}), TestOutcome::kComposite);
}

// Candidates 2^s + 1 have d = 1: the power makes no step and the witness, not
// reduced beyond one subtraction of p, goes straight to the comparisons.
TEST(TestCandidateTest, CandidatesOfTheForm2ToTheSPlus1ReachAVerdict) {
  const unsigned long seed = 4109;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Randoms random(seed);
  for (unsigned long s : {40ul, 47ul, 64ul, 100ul, 256ul}) {
    const Mpz n = testing::twoPowerPlus(s, 1);
    auto w = preparedFor(n.text());
    ASSERT_EQ(w->twoExponent, static_cast<int>(s));
    ASSERT_EQ(w->oddPartTopBit, 0);
    expectOutcome(n, tableOf(random.witnesses(kWitnessCount)), TestOutcome::kComposite);
  }
  // 2 has order 128 modulo 2^64 + 1, so every power of 2 below 10^14 is a
  // strong liar of it; such witnesses pass without a step of the power.
  const Mpz n = testing::twoPowerPlus(64, 1);
  expectOutcome(n, tableOf({2, 4, 8, 1ull << 40}), TestOutcome::kPrime);
}

}  // namespace
}  // namespace primi
