#include "search/small_prime_filter.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace primi {

namespace {

// A whole number congruent to v mod p with |result| < p, for a whole v with
// |v| below 2^48 and p below 2^20, in doubles, with inverse = 1 / p rounded:
// every value is a whole number below 2^53 and so exact, but for v * inverse,
// whose error stays below 2^-4; rounded to the nearest whole number (by
// adding and taking away 1.5 * 2^52) it gives q with |v - q p| < p. Signed
// residues need no correction, so nothing here branches: the corrections of
// residues kept below p went either way at random and cost a mispredicted
// branch each.
double reduced(double v, double p, double inverse) {
  constexpr double kRound = 0x1.8p52;
  const double q = (v * inverse + kRound) - kRound;
  return v - q * p;
}

// Reads x[0..n-1] (64-bit words) and p[0..kLanes-1]; writes residues[j] = x
// mod p[j]. The words go in halves of 32 bits from the top: with |r| and
// |2^32 mod p| below p, |r (2^32 mod p) + half| stays below 2^36 + 2^32. The
// primes go side by side: their chains of reductions do not wait for each
// other.
template <int kLanes>
void residuesOf(const std::uint64_t* x, int n, const std::uint32_t* p, std::uint32_t* residues) {
  constexpr double kTwoTo32 = 4294967296.0;
  double prime[kLanes];
  double inverse[kLanes];
  double radix[kLanes];
  double r[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    prime[j] = p[j];
    inverse[j] = 1.0 / prime[j];
    radix[j] = reduced(kTwoTo32, prime[j], inverse[j]);
    r[j] = 0;
  }
  for (int k = n - 1; k >= 0; --k) {
    const auto high = static_cast<double>(x[k] >> 32);
    const auto low = static_cast<double>(x[k] & 0xFFFFFFFFu);
    for (int j = 0; j < kLanes; ++j) {
      r[j] = reduced(r[j] * radix[j] + high, prime[j], inverse[j]);
      r[j] = reduced(r[j] * radix[j] + low, prime[j], inverse[j]);
    }
  }
  for (int j = 0; j < kLanes; ++j) {
    const auto signedResidue = static_cast<std::int32_t>(r[j]);
    residues[j] =
        static_cast<std::uint32_t>(signedResidue < 0 ? signedResidue + p[j] : signedResidue);
  }
}

// Primes taken side by side.
constexpr int kGroup = 8;

// The first primes of the table, 3 to 11, whose strikes of a window go by
// copies of their pattern, and its period.
constexpr int kPatternPrimes = 4;
constexpr std::uint32_t kPatternPeriod = 3 * 5 * 7 * 11;

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
#define PRIMI_FILTER_HAS_AVX512 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

namespace {

// reduced, eight lanes at a time. (The conversions below are the masked
// forms: GCC 12 builds the unmasked ones on an undefined vector that
// -Wuninitialized reports.)
inline __m512d reduced8(__m512d v, __m512d p, __m512d inverse) {
  const __m512d round = _mm512_set1_pd(0x1.8p52);
  const __m512d q = _mm512_sub_pd(_mm512_add_pd(_mm512_mul_pd(v, inverse), round), round);
  return _mm512_sub_pd(v, _mm512_mul_pd(q, p));
}

// Primes in the vectors of one pass of residuesOf512: four vectors of eight,
// whose chains of reductions do not wait for each other.
constexpr int kVectors = 4;
constexpr int kVectorGroup = 8 * kVectors;

// residuesOf<kVectorGroup> in 512-bit vectors: the same reductions, so the
// same exact residues, in an eighth of the instructions (the scalar form took
// some 20 cycles a prime for a one-word x).
void residuesOf512(const std::uint64_t* x, int n, const std::uint32_t* p, std::uint32_t* residues) {
  __m512d prime[kVectors];
  __m512d inverse[kVectors];
  __m512d radix[kVectors];
  __m512d r[kVectors];
  const __m512d twoTo32 = _mm512_set1_pd(4294967296.0);
  for (int v = 0; v < kVectors; ++v) {
    prime[v] = _mm512_maskz_cvtepu32_pd(
        0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8 * v)));
    inverse[v] = _mm512_div_pd(_mm512_set1_pd(1.0), prime[v]);
    radix[v] = reduced8(twoTo32, prime[v], inverse[v]);
    r[v] = _mm512_setzero_pd();
  }
  for (int k = n - 1; k >= 0; --k) {
    const __m512d high = _mm512_set1_pd(static_cast<double>(x[k] >> 32));
    const __m512d low = _mm512_set1_pd(static_cast<double>(x[k] & 0xFFFFFFFFu));
    for (int v = 0; v < kVectors; ++v) {
      r[v] = reduced8(_mm512_add_pd(_mm512_mul_pd(r[v], radix[v]), high), prime[v], inverse[v]);
      r[v] = reduced8(_mm512_add_pd(_mm512_mul_pd(r[v], radix[v]), low), prime[v], inverse[v]);
    }
  }
  for (int v = 0; v < kVectors; ++v) {
    const __mmask8 negative = _mm512_cmp_pd_mask(r[v], _mm512_setzero_pd(), _CMP_LT_OQ);
    const __m512d residue = _mm512_mask_add_pd(r[v], negative, r[v], prime[v]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(residues + 8 * v),
                        _mm512_maskz_cvttpd_epi32(0xFF, residue));
  }
}

}  // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else
#define PRIMI_FILTER_HAS_AVX512 0
#endif

SmallPrimeFilter::SmallPrimeFilter(const CpuFeatures& cpu)
    : vectors_(PRIMI_FILTER_HAS_AVX512 && cpu.avx512) {}

namespace {

// The candidates a list is expected to take: near 10^(digits - 1) about one
// number in ln(10) digits is prime, and 2 numbers in 5 are candidates (odd,
// not ending in 5). Longer lists are taken as this long: their windows and
// their primes are those of the longest.
double expectedCandidates(int digitCount, double primesWanted) {
  const double wanted = std::clamp(primesWanted, 1.0, 1e6);
  return wanted * 0.4 * 2.302585 * digitCount;
}

}  // namespace

int SmallPrimeFilter::primesFor(int digitCount, double primesWanted) {
  // A step costs the same with every count of primes; what more primes cost
  // is their residues once per list and one pass over them per window,
  // against the first witness tests they save. The primes up to a bound b
  // take out about C / (b ln b) more of C candidates per prime added, each a
  // first test saved, whose cost against a prime's grows with the digits:
  // the bound where the two meet, b ln b = kFilterGain C digits, measured
  // from lists of 1 to 2000 primes of 13 to 250 digits (the times vary
  // little near it).
  const double gain = kFilterGain * expectedCandidates(digitCount, primesWanted) * digitCount;
  int count = kMinFilterPrimes;
  while (count < kFilterPrimeCount) {
    const double p = kOddPrimes[static_cast<std::size_t>(count)];
    if (p * std::log(p) > gain) break;
    count = std::min(kFilterPrimeCount, count + count / 8 + 1);
  }
  return count;
}

int SmallPrimeFilter::windowFor(int digitCount, double primesWanted) {
  // The odd numbers the list is expected to span (5 for every 4 candidates),
  // rounded up to a power of two: a window costs a pass over the primes and
  // its bytes, so one much longer than the list costs more than the second
  // window a list longer than expected takes (measured from 1 to 2000 primes
  // of 13 to 250 digits).
  const double odd = 1.25 * expectedCandidates(digitCount, primesWanted);
  int window = kMinFilterWindow;
  while (window < kFilterWindow && window < odd) window *= 2;
  return window;
}

void SmallPrimeFilter::start(const std::uint64_t* x, int n, int primesUsed, int window) {
  assert(primesUsed >= 1 && primesUsed <= kFilterPrimeCount && n >= 1);
  assert(window >= 1 && window <= kFilterWindow && (window & (window - 1)) == 0);
  int i = 0;
#if PRIMI_FILTER_HAS_AVX512
  if (vectors_) {
    for (; i + kVectorGroup <= primesUsed; i += kVectorGroup) {
      const auto slot = static_cast<std::size_t>(i);
      residuesOf512(x, n, &kOddPrimes[slot], &residues_[slot]);
    }
  }
#endif
  for (; i + kGroup <= primesUsed; i += kGroup) {
    const auto slot = static_cast<std::size_t>(i);
    residuesOf<kGroup>(x, n, &kOddPrimes[slot], &residues_[slot]);
  }
  for (; i < primesUsed; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    residuesOf<1>(x, n, &kOddPrimes[slot], &residues_[slot]);
  }
  primesUsed_ = primesUsed;
  window_ = window;
  position_ = 0;
  sieveWindow();
}

void SmallPrimeFilter::moveBase() {
  // The numbers of a window span this much: the distance the base moves.
  const auto windowSpan = static_cast<std::uint32_t>(2 * window_);
  for (int i = 0; i < primesUsed_; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const std::uint32_t p = kOddPrimes[slot];
    const std::uint32_t span = p > windowSpan ? windowSpan : windowSpan % p;
    std::uint32_t r = residues_[slot] + span;
    if (r >= p) r -= p;
    residues_[slot] = r;
  }
  sieveWindow();
}

void SmallPrimeFilter::sieveWindow() {
  // The first number of the window that p divides is base + 2j with 2j = -r (mod p): j = (p - r) /
  // 2 when p - r is even, (2p - r) / 2 when it is odd. A strike is a byte written without being
  // read, so the strikes of a small prime do not wait for each other. A prime beyond the window's
  // length strikes it at most once: the strike of j past the window goes to the spare slot, which
  // spares a branch that would go either way.
  //
  // The strikes of 3, 5, 7 and 11, a third of them in a long window, repeat
  // every 1155 numbers: they are made in the first 1155 bytes only, which are
  // then copied on, in copies that double in length, over the clear of the
  // window they replace.
  const auto window = static_cast<std::uint32_t>(window_);
  const auto firstMultiple = [this](int i) {
    const std::uint32_t p = kOddPrimes[static_cast<std::size_t>(i)];
    const std::uint32_t r = residues_[static_cast<std::size_t>(i)];
    std::uint32_t j = r == 0 ? 0 : p - r;
    if (j % 2 == 1) j += p;
    return j / 2;
  };
  // Every list uses them all (kMinFilterPrimes); without them all, there is
  // no pattern and the whole window is cleared.
  const int patternPrimes = primesUsed_ >= kPatternPrimes ? kPatternPrimes : 0;
  const std::uint32_t bytes = window + 1;
  const std::uint32_t period = patternPrimes == 0 ? bytes : std::min(bytes, kPatternPeriod);
  std::memset(composite_.data(), 0, period);
  for (int i = 0; i < patternPrimes; ++i) {
    const std::uint32_t p = kOddPrimes[static_cast<std::size_t>(i)];
    for (std::uint32_t j = firstMultiple(i); j < period; j += p) composite_[j] = 1;
  }
  for (std::uint32_t filled = period; filled < bytes;) {
    const std::uint32_t copied = std::min(filled, bytes - filled);
    std::memcpy(composite_.data() + filled, composite_.data(), copied);
    filled += copied;
  }
  for (int i = patternPrimes; i < primesUsed_; ++i) {
    const std::uint32_t p = kOddPrimes[static_cast<std::size_t>(i)];
    std::uint32_t j = firstMultiple(i);
    if (p >= window) {
      composite_[std::min(j, window)] = 1;
      continue;
    }
    for (; j < window; j += p) composite_[j] = 1;
  }
}

}  // namespace primi
