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

// The odd primes below kOddPrimeTableBound, by GMP.
std::vector<std::uint32_t> oddPrimesBelowTheBound() {
  std::vector<std::uint32_t> primes;
  Mpz p;
  mpz_set_ui(p.get(), 2);
  for (mpz_nextprime(p.get(), p.get()); mpz_cmp_ui(p.get(), kOddPrimeTableBound) < 0;
       mpz_nextprime(p.get(), p.get())) {
    primes.push_back(static_cast<std::uint32_t>(mpz_get_ui(p.get())));
  }
  return primes;
}

// The primes in use and the window grow with the list and with the size of
// its candidates, from the least to the whole table and to the longest
// window; a list of one prime uses few primes and a short window, a long list
// of large candidates the whole table and the longest window.
TEST(SmallPrimeFilterTest, PrimesAndWindowSizedToTheList) {
  const std::vector<double> wanted = {1, 2.5, 10, 100, 2000, 1e5, 1e300};
  for (int digits = 13; digits <= 251; ++digits) {
    int primes = 0;
    int window = 0;
    for (const double w : wanted) {
      SCOPED_TRACE(std::to_string(digits) + " digits, " + std::to_string(w) + " primes");
      const int p = SmallPrimeFilter::primesFor(digits, w);
      const int n = SmallPrimeFilter::windowFor(digits, w);
      EXPECT_GE(p, kMinFilterPrimes);
      EXPECT_LE(p, kFilterPrimeCount);
      EXPECT_GE(p, primes);
      EXPECT_GE(n, kMinFilterWindow);
      EXPECT_LE(n, kFilterWindow);
      EXPECT_EQ(n & (n - 1), 0);
      EXPECT_GE(n, window);
      primes = p;
      window = n;
    }
    EXPECT_GE(SmallPrimeFilter::primesFor(digits + 1, 10), SmallPrimeFilter::primesFor(digits, 10));
  }
  EXPECT_LT(SmallPrimeFilter::primesFor(50, 1), 1000);
  EXPECT_EQ(SmallPrimeFilter::windowFor(50, 1), kMinFilterWindow);
  EXPECT_EQ(SmallPrimeFilter::primesFor(250, 1e5), kFilterPrimeCount);
  EXPECT_EQ(SmallPrimeFilter::windowFor(13, 1e5), kFilterWindow);
}

// Over three windows, from random starts of several sizes (40 and 100 digits
// carry-heavy): whether a prime in use divides the current number, at every
// step (every number of the first window and of the window ends), against a
// sieve of the same range from GMP's odd primes and residues of the start;
// with the residues in the portable form and in the machine's vectors.
TEST(SmallPrimeFilterTest, FactorsFollowTheStepsAcrossWindows) {
  const std::vector<std::uint32_t> primes = oddPrimesBelowTheBound();
  ASSERT_EQ(primes.size(), static_cast<std::size_t>(kFilterPrimeCount));
  struct Case {
    int digits;
    int used;    // the primes in use
    int window;  // odd numbers per window
  };
  std::vector<CpuFeatures> forms{kPortableOnly};
  if (readCpuFeatures().avx512) forms.push_back(readCpuFeatures());
  for (const CpuFeatures& cpu : forms) {
    SCOPED_TRACE(cpu.avx512 ? "avx512" : "portable");
    const auto filter = std::make_unique<SmallPrimeFilter>(cpu);
    // 8673: past the last group of 32 and of 8, with a prime alone beyond; 3
    // primes: too few for the pattern of 3 to 11; 4: the pattern alone.
    for (const Case size :
         {Case{13, kFilterPrimeCount, kFilterWindow}, Case{40, 6000, kFilterWindow},
          Case{100, kFilterPrimeCount, kMinFilterWindow}, Case{251, kMinFilterPrimes, 4096},
          Case{19, 8673, 2048}, Case{90, 8673, 2048}, Case{30, 3, 1024}, Case{16, 4, 2048},
          Case{20, SmallPrimeFilter::primesFor(20, 100), SmallPrimeFilter::windowFor(20, 100)}}) {
      const int digits = size.digits;
      const int used = size.used;
      const int window = size.window;
      const auto span64 = static_cast<std::uint64_t>(window);
      const std::uint64_t seed = 900u + static_cast<std::uint64_t>(digits);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(used) +
                   " primes, window " + std::to_string(window));
      LimbRandom random(seed);
      const Mpz start = random.number(digits, digits % 2 == 0);
      Mpz first = start;
      if (mpz_even_p(first.get())) mpz_add_ui(first.get(), first.get(), 1);
      const int words = static_cast<int>(mpz_size(first.get()));
      std::vector<std::uint64_t> x(static_cast<std::size_t>(words));
      testing::mpzToWords(first.get(), words, x.data());
      filter->start(x.data(), words, used, window);

      // divisible[k]: whether a prime in use divides first + 2k; 2k = -r (mod p)
      // gives k = (p - r) (p + 1) / 2 (mod p).
      const int span = 3 * window;
      std::vector<bool> divisible(static_cast<std::size_t>(span));
      for (int i = 0; i < used; ++i) {
        const std::uint64_t p = primes[static_cast<std::size_t>(i)];
        const std::uint64_t r = mpz_fdiv_ui(first.get(), p);
        for (std::uint64_t k = (p - r) % p * ((p + 1) / 2) % p;
             k < static_cast<std::uint64_t>(span); k += p) {
          divisible[k] = true;
        }
      }
      std::uint64_t k = 0;
      while (k + 2 < static_cast<std::uint64_t>(span)) {
        ASSERT_EQ(filter->hasSmallFactor(), divisible[k]) << "offset " << k;
        // Every number of the first window and of the ends of the others, where
        // a strike one off would show; elsewhere steps of 2 or 4 (steps of 4
        // from a residue 2 modulo 3 need the most care).
        const bool everyNumber = k < span64 || k % span64 >= span64 - 64 || k % span64 < 64;
        const std::uint32_t delta =
            everyNumber ? 2 : 2 + 2 * static_cast<std::uint32_t>(random.below(2));
        filter->advance(delta);
        k += delta / 2;
      }
    }
  }
}

}  // namespace
}  // namespace primi
