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

// Both forms the machine can run: the portable one, and the machine's own when
// it has more.
std::vector<CpuFeatures> filterForms() {
  std::vector<CpuFeatures> forms{kPortableOnly};
  if (readCpuFeatures().avx512) forms.push_back(readCpuFeatures());
  return forms;
}

TEST(SmallPrimeFilterTest, TableHoldsEveryOddPrimeBelowTwoToTheTwenty) {
  const auto filter = std::make_unique<SmallPrimeFilter>(kPortableOnly);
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

// The residues after the start, after every step and after taking steps back
// are those GMP gives, and a small factor is reported exactly when a prime in
// use divides the number, in every form and with every count of primes the
// search uses.
TEST(SmallPrimeFilterTest, ResiduesFollowTheStepsOfTheCandidate) {
  for (const CpuFeatures& cpu : filterForms()) {
    const auto filter = std::make_unique<SmallPrimeFilter>(cpu);
    for (const int digits : {13, 14, 25, 40, 99, 180, 251}) {
      const std::uint64_t seed = 900u + static_cast<std::uint64_t>(digits);
      SCOPED_TRACE("seed " + std::to_string(seed) + (cpu.avx512 ? ", vectors" : ", portable"));
      LimbRandom random(seed);
      const int width = chooseLimbWidth(digits);
      const double base = limbBaseFor(width);
      Mpz n = random.number(digits, digits % 2 == 0);
      auto x = std::make_unique<LimbNumber>();
      const int used = SmallPrimeFilter::primesFor(digits);
      filter->start(*x, testing::mpzToLimbs(n, base, *x), base, used);
      const auto expectResidues = [&](int step) {
        bool divisible = false;
        for (int i = 0; i < used; ++i) {
          const unsigned long r = mpz_fdiv_ui(n.get(), filter->prime(i));
          ASSERT_EQ(filter->residue(i), r) << "step " << step << " slot " << i;
          divisible = divisible || r == 0;
        }
        ASSERT_EQ(filter->hasSmallFactor(), divisible) << "step " << step;
      };
      std::uint32_t sinceMark = 0;
      for (int step = 0; step < 40; ++step) {
        expectResidues(step);
        // Steps of 4 from a residue 2 modulo 3 need both subtractions.
        const std::uint32_t delta =
            step % 3 == 0 ? 4 : 2 + 2 * static_cast<std::uint32_t>(random.below(2));
        mpz_add_ui(n.get(), n.get(), delta);
        filter->advance(delta);
        sinceMark += delta;
        if (step % 13 == 12) {
          // Back over the last steps, past primes smaller than the distance.
          const std::uint32_t back = sinceMark - 2 * static_cast<std::uint32_t>(random.below(3));
          mpz_sub_ui(n.get(), n.get(), back);
          filter->retreat(back);
          expectResidues(step);
          sinceMark = 0;
        }
      }
      // A distance beyond some primes of the table.
      mpz_sub_ui(n.get(), n.get(), 123456);
      filter->retreat(123456);
      expectResidues(-1);
    }
  }
}

}  // namespace
}  // namespace primi
