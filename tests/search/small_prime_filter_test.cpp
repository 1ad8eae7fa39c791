#include "search/small_prime_filter.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/gmp_limbs.hpp"

namespace primi {
namespace {

using testing::LimbRandom;
using testing::Mpz;

TEST(SmallPrimeFilterTest, TableHoldsEveryOddPrimeBelowTwoToTheEighteen) {
  const auto filter = std::make_unique<SmallPrimeFilter>();
  Mpz p;
  mpz_set_ui(p.get(), 2);
  for (int i = 0; i < filter->primeCount(); ++i) {
    mpz_nextprime(p.get(), p.get());
    ASSERT_EQ(filter->prime(i), mpz_get_ui(p.get())) << "slot " << i;
  }
  mpz_nextprime(p.get(), p.get());
  EXPECT_GE(mpz_get_ui(p.get()), kFilterPrimeBound);
  for (int digits = 13; digits <= 251; ++digits) {
    EXPECT_GE(SmallPrimeFilter::primesFor(digits), 1);
    EXPECT_LE(SmallPrimeFilter::primesFor(digits), filter->primeCount());
  }
}

// Over three windows and back, from random starts of several sizes: whether a
// prime in use divides the current number, at every step, against a sieve of
// the same range from GMP's residues of the start; every residue against GMP
// at checkpoints, at the ends of windows among them; then steps back over
// window ends to numbers passed on the way.
TEST(SmallPrimeFilterTest, ResiduesAndFactorsFollowTheStepsAcrossWindows) {
  const auto filter = std::make_unique<SmallPrimeFilter>();
  for (const int digits : {13, 40, 251}) {
    const std::uint64_t seed = 900u + static_cast<std::uint64_t>(digits);
    SCOPED_TRACE("seed " + std::to_string(seed));
    LimbRandom random(seed);
    const double base = limbBaseFor(chooseLimbWidth(digits));
    const Mpz start = random.number(digits, digits % 2 == 0);
    Mpz n = start;
    if (mpz_even_p(n.get())) mpz_add_ui(n.get(), n.get(), 1);
    const Mpz first = n;
    auto x = std::make_unique<LimbNumber>();
    const int used = SmallPrimeFilter::primesFor(digits);
    filter->start(*x, testing::mpzToLimbs(n, base, *x), base, used);

    // divisible[k]: whether a prime in use divides first + 2k; 2k = -r (mod p)
    // gives k = (p - r) (p + 1) / 2 (mod p).
    const int span = 3 * kFilterWindow;
    std::vector<bool> divisible(static_cast<std::size_t>(span));
    for (int i = 0; i < used; ++i) {
      const std::uint64_t p = filter->prime(i);
      const std::uint64_t r = mpz_fdiv_ui(first.get(), p);
      for (std::uint64_t k = (p - r) % p * ((p + 1) / 2) % p; k < static_cast<std::uint64_t>(span);
           k += p) {
        divisible[k] = true;
      }
    }
    const auto expectResidues = [&](std::uint64_t k) {
      for (int i = 0; i < used; ++i) {
        ASSERT_EQ(filter->residue(i), mpz_fdiv_ui(n.get(), filter->prime(i)))
            << "offset " << k << " slot " << i;
      }
    };

    std::uint64_t k = 0;
    std::vector<std::uint64_t> passed;
    for (int step = 0; k + 2 < static_cast<std::uint64_t>(span); ++step) {
      ASSERT_EQ(filter->hasSmallFactor(), divisible[k]) << "offset " << k;
      const bool windowEnd = k % kFilterWindow >= kFilterWindow - 2 || k % kFilterWindow < 2;
      if (step % 9000 == 0 || windowEnd) expectResidues(k);
      if (step % 5000 == 0) passed.push_back(k);
      // Steps of 4 from a residue 2 modulo 3 need the most care.
      const std::uint32_t delta = 2 + 2 * static_cast<std::uint32_t>(random.below(2));
      mpz_add_ui(n.get(), n.get(), delta);
      filter->advance(delta);
      k += delta / 2;
    }
    for (auto back = passed.rbegin(); back != passed.rend(); ++back) {
      filter->retreat(static_cast<std::uint32_t>(2 * (k - *back)));
      mpz_sub_ui(n.get(), n.get(), 2 * (k - *back));
      k = *back;
      ASSERT_EQ(filter->hasSmallFactor(), divisible[k]) << "back to offset " << k;
      expectResidues(k);
    }
  }
}

}  // namespace
}  // namespace primi
