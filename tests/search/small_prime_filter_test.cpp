#include "search/small_prime_filter.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/gmp_limbs.hpp"
#include "support/gmp_words.hpp"

namespace primi {
namespace {

using testing::LimbRandom;
using testing::Mpz;

// The odd primes below kFilterPrimeBound, by GMP.
std::vector<std::uint32_t> oddPrimesBelowTheBound() {
  std::vector<std::uint32_t> primes;
  Mpz p;
  mpz_set_ui(p.get(), 2);
  for (mpz_nextprime(p.get(), p.get()); mpz_cmp_ui(p.get(), kFilterPrimeBound) < 0;
       mpz_nextprime(p.get(), p.get())) {
    primes.push_back(static_cast<std::uint32_t>(mpz_get_ui(p.get())));
  }
  return primes;
}

// Up to 19 digits the odd primes below 2^16 are in use, up to 99 those below
// 2^17, from there on all.
TEST(SmallPrimeFilterTest, EveryCandidateSizeUsesPartOfTheTable) {
  const std::vector<std::uint32_t> primes = oddPrimesBelowTheBound();
  EXPECT_EQ(primes.size(), static_cast<std::size_t>(kFilterPrimeCount));
  const auto below = [&](std::uint32_t bound) {
    return std::lower_bound(primes.begin(), primes.end(), bound) - primes.begin();
  };
  EXPECT_EQ(SmallPrimeFilter::primesFor(19), below(1u << 16));
  EXPECT_EQ(SmallPrimeFilter::primesFor(20), below(1u << 17));
  EXPECT_EQ(SmallPrimeFilter::primesFor(99), below(1u << 17));
  EXPECT_EQ(SmallPrimeFilter::primesFor(100), kFilterPrimeCount);
  for (int digits = 13; digits <= 251; ++digits) {
    EXPECT_GE(SmallPrimeFilter::primesFor(digits), 1);
    EXPECT_LE(SmallPrimeFilter::primesFor(digits), kFilterPrimeCount);
  }
}

// Over three windows and back, from random starts of several sizes (40 and 100
// digits carry-heavy): whether a
// prime in use divides the current number, at every step (every number of the
// first window and of the window ends), against a sieve of
// the same range from GMP's odd primes and residues of the start; every residue
// against GMP at checkpoints, at the ends of windows among them; then steps
// back over window ends to numbers passed on the way.
TEST(SmallPrimeFilterTest, ResiduesAndFactorsFollowTheStepsAcrossWindows) {
  const auto filter = std::make_unique<SmallPrimeFilter>();
  const std::vector<std::uint32_t> primes = oddPrimesBelowTheBound();
  for (const int digits : {13, 40, 100, 251}) {
    const std::uint64_t seed = 900u + static_cast<std::uint64_t>(digits);
    SCOPED_TRACE("seed " + std::to_string(seed));
    LimbRandom random(seed);
    const Mpz start = random.number(digits, digits % 2 == 0);
    Mpz n = start;
    if (mpz_even_p(n.get())) mpz_add_ui(n.get(), n.get(), 1);
    const Mpz first = n;
    const int words = static_cast<int>(mpz_size(n.get()));
    std::vector<std::uint64_t> x(static_cast<std::size_t>(words));
    testing::mpzToWords(n.get(), words, x.data());
    const int used = SmallPrimeFilter::primesFor(digits);
    filter->start(x.data(), words, used);

    // divisible[k]: whether a prime in use divides first + 2k; 2k = -r (mod p)
    // gives k = (p - r) (p + 1) / 2 (mod p).
    const int span = 3 * kFilterWindow;
    std::vector<bool> divisible(static_cast<std::size_t>(span));
    for (int i = 0; i < used; ++i) {
      const std::uint64_t p = primes[static_cast<std::size_t>(i)];
      const std::uint64_t r = mpz_fdiv_ui(first.get(), p);
      for (std::uint64_t k = (p - r) % p * ((p + 1) / 2) % p; k < static_cast<std::uint64_t>(span);
           k += p) {
        divisible[k] = true;
      }
    }
    const auto expectResidues = [&](std::uint64_t k) {
      for (int i = 0; i < used; ++i) {
        ASSERT_EQ(filter->residue(i), mpz_fdiv_ui(n.get(), primes[static_cast<std::size_t>(i)]))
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
      // Every number of the first window and of the ends of the others, where
      // a strike one off would show; elsewhere steps of 2 or 4 (steps of 4
      // from a residue 2 modulo 3 need the most care).
      const bool everyNumber = k < static_cast<std::uint64_t>(kFilterWindow) ||
                               k % kFilterWindow >= kFilterWindow - 64 || k % kFilterWindow < 64;
      const std::uint32_t delta =
          everyNumber ? 2 : 2 + 2 * static_cast<std::uint32_t>(random.below(2));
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
