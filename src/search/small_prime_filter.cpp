#include "search/small_prime_filter.hpp"

#include <cassert>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#define PRIMI_FILTER_VECTORS 1
#define PRIMI_FILTER_AVX512 __attribute__((target("avx512f")))
#include <immintrin.h>
#else
#define PRIMI_FILTER_VECTORS 0
#endif

namespace primi {

namespace {

// r < p and delta <= 4: r + delta - p wraps round when r + delta < p, so the
// smaller of r + delta and r + delta - p is (r + delta) mod p for every p >= 5,
// and a second such step finishes it for p = 3.
bool advancePortable(std::uint32_t* residues, const std::uint32_t* primes, int count,
                     std::uint32_t delta) {
  // Writes residues[0..count-1]; gives whether one of them is now 0.
  bool zero = false;
  for (int i = 0; i < count; ++i) {
    std::uint32_t r = residues[i] + delta;
    const std::uint32_t p = primes[i];
    r = r - p < r ? r - p : r;
    r = r - p < r ? r - p : r;
    residues[i] = r;
    zero |= r == 0;
  }
  return zero;
}

// v mod p for a whole v below 2^50, with inverse = 1 / p rounded: the floor
// of v * inverse is floor(v / p) or one off, and v - q p is exact.
double reduced(double v, double p, double inverse) {
  const double q = std::floor(v * inverse);
  double r = v - q * p;
  if (r < 0) r += p;
  if (r >= p) r -= p;
  return r;
}

// Reads x[0..top] at base b; gives x mod p. The limbs go in pairs of base b^2
// (below 10^14): r (b^2 mod p) + pair stays below 2^40 + 2^47.
std::uint32_t residuePortable(const LimbNumber& x, int top, double b, double p) {
  const double inverse = 1 / p;
  const double bModP = reduced(b, p, inverse);
  const double bbModP = reduced(bModP * bModP, p, inverse);
  int k = top;
  double r = 0;
  if (top % 2 == 0) r = reduced(x[k--], p, inverse);
  for (; k >= 1; k -= 2) r = reduced(r * bbModP + (x[k] * b + x[k - 1]), p, inverse);
  return static_cast<std::uint32_t>(r);
}

#if PRIMI_FILTER_VECTORS

constexpr int kBlock = 8;   // primes per vector
constexpr int kBlocks = 4;  // vectors per pass, for independent chains
constexpr int kPass = kBlock * kBlocks;

PRIMI_FILTER_AVX512 __m512d reducedVector(__m512d v, __m512d p, __m512d inverse) {
  const __m512d q = _mm512_maskz_roundscale_pd(0xFF, _mm512_mul_pd(v, inverse),
                                               _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  __m512d r = _mm512_fnmadd_pd(q, p, v);
  const __m512d zero = _mm512_setzero_pd();
  r = _mm512_mask_add_pd(r, _mm512_cmp_pd_mask(r, zero, _CMP_LT_OQ), r, p);
  r = _mm512_mask_sub_pd(r, _mm512_cmp_pd_mask(r, p, _CMP_GE_OQ), r, p);
  return r;
}

// The residues of the first `count` primes rounded down to whole passes, as
// residuePortable gives them, kPass primes at a time; gives how many it did.
PRIMI_FILTER_AVX512 int startAvx512(const LimbNumber& x, int top, double b,
                                    const std::uint32_t* primes, std::uint32_t* residues,
                                    int count) {
  // Reads x[0..top] and primes[0..done-1]; writes residues[0..done-1].
  const int done = count - count % kPass;
  const __m512d base = _mm512_set1_pd(b);
  const __m512d one = _mm512_set1_pd(1);
  for (int i = 0; i < done; i += kPass) {
    __m512d p[kBlocks], inverse[kBlocks], bb[kBlocks], r[kBlocks];
    for (int j = 0; j < kBlocks; ++j) {
      p[j] = _mm512_maskz_cvtepu32_pd(
          0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(primes + i + j * kBlock)));
      inverse[j] = _mm512_div_pd(one, p[j]);
      const __m512d bModP = reducedVector(base, p[j], inverse[j]);
      bb[j] = reducedVector(_mm512_mul_pd(bModP, bModP), p[j], inverse[j]);
      r[j] = _mm512_setzero_pd();
    }
    int k = top;
    if (top % 2 == 0) {
      const __m512d limb = _mm512_set1_pd(x[k--]);
      for (int j = 0; j < kBlocks; ++j) r[j] = reducedVector(limb, p[j], inverse[j]);
    }
    for (; k >= 1; k -= 2) {
      const __m512d pair = _mm512_set1_pd(x[k] * b + x[k - 1]);
      for (int j = 0; j < kBlocks; ++j) {
        r[j] = reducedVector(_mm512_fmadd_pd(r[j], bb[j], pair), p[j], inverse[j]);
      }
    }
    for (int j = 0; j < kBlocks; ++j) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(residues + i + j * kBlock),
                          _mm512_maskz_cvttpd_epu32(0xFF, r[j]));
    }
  }
  return done;
}

// The masked forms with every lane set keep GCC from warning about the
// unmasked forms' undefined pass-through operand.
PRIMI_FILTER_AVX512 bool advanceAvx512(std::uint32_t* residues, const std::uint32_t* primes,
                                       int count, std::uint32_t delta) {
  // Writes residues[0..count-1], in blocks of 16 and then one by one; gives
  // whether one of them is now 0.
  const __m512i step = _mm512_set1_epi32(static_cast<int>(delta));
  __mmask16 zero = 0;
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i p = _mm512_loadu_si512(primes + i);
    __m512i r = _mm512_add_epi32(_mm512_loadu_si512(residues + i), step);
    r = _mm512_maskz_min_epu32(0xFFFF, r, _mm512_sub_epi32(r, p));
    r = _mm512_maskz_min_epu32(0xFFFF, r, _mm512_sub_epi32(r, p));
    _mm512_storeu_si512(residues + i, r);
    zero = static_cast<__mmask16>(zero | _mm512_cmpeq_epi32_mask(r, _mm512_setzero_si512()));
  }
  const bool tailZero = advancePortable(residues + i, primes + i, count - i, delta);
  return zero != 0 || tailZero;
}

#endif

}  // namespace

SmallPrimeFilter::SmallPrimeFilter(const CpuFeatures& cpu) : vectors_(cpu.avx512) {
  // Writes primes_[0..kFilterPrimeCount-1]: a sieve of Eratosthenes over the
  // odd numbers below the bound, bit k standing for 2k + 1.
  constexpr std::uint32_t kOddNumbers = kFilterPrimeBound / 2;
  std::array<std::uint64_t, kOddNumbers / 64> composite{};
  const auto isComposite = [&](std::uint32_t k) { return (composite[k / 64] >> (k % 64)) & 1; };
  for (std::uint32_t p = 3; p * p < kFilterPrimeBound; p += 2) {
    if (isComposite(p / 2)) continue;
    for (std::uint32_t m = p * p; m < kFilterPrimeBound; m += 2 * p) {
      composite[m / 2 / 64] |= std::uint64_t{1} << (m / 2 % 64);
    }
  }
  int count = 0;
  for (std::uint32_t k = 1; k < kOddNumbers; ++k) {
    if (isComposite(k)) continue;
    assert(count < kFilterPrimeCount);
    primes_[static_cast<std::size_t>(count++)] = 2 * k + 1;
  }
  assert(count == kFilterPrimeCount);
}

int SmallPrimeFilter::primesFor(int digitCount) {
  // A composite that reaches the witness tests costs one power, from a few
  // microseconds at 13 digits to about 2 ms at 250, and a residue a fraction
  // of a nanosecond; the bounds below, measured on whole searches, are the
  // odd primes up to 2^13, 2^15, 2^17 and 2^20.
  if (digitCount < 20) return 1027;
  if (digitCount < 40) return 3511;
  if (digitCount < 80) return 12250;
  return kFilterPrimeCount;
}

void SmallPrimeFilter::start(const LimbNumber& x, int top, double base, int primesUsed) {
  assert(primesUsed >= 1 && primesUsed <= kFilterPrimeCount && top >= 0);
  assert(base == 1e5 || base == 1e6 || base == 1e7);
  int i = 0;
#if PRIMI_FILTER_VECTORS
  if (vectors_) i = startAvx512(x, top, base, primes_.data(), residues_.data(), primesUsed);
#endif
  for (; i < primesUsed; ++i) {
    residues_[static_cast<std::size_t>(i)] =
        residuePortable(x, top, base, primes_[static_cast<std::size_t>(i)]);
  }
  bool zero = false;
  for (i = 0; i < primesUsed; ++i) zero |= residues_[static_cast<std::size_t>(i)] == 0;
  primesUsed_ = primesUsed;
  smallFactor_ = zero;
}

void SmallPrimeFilter::advance(std::uint32_t delta) {
  // Writes residues_[0..primesUsed_-1] = (residue + delta) mod primes_[i].
  assert(delta == 2 || delta == 4);
#if PRIMI_FILTER_VECTORS
  if (vectors_) {
    smallFactor_ = advanceAvx512(residues_.data(), primes_.data(), primesUsed_, delta);
    return;
  }
#endif
  smallFactor_ = advancePortable(residues_.data(), primes_.data(), primesUsed_, delta);
}

void SmallPrimeFilter::retreat(std::uint32_t distance) {
  // Writes residues_[0..primesUsed_-1] = (residue - distance) mod primes_[i].
  bool zero = false;
  for (int i = 0; i < primesUsed_; ++i) {
    const std::uint32_t p = primes_[static_cast<std::size_t>(i)];
    const std::uint32_t back = distance < p ? distance : distance % p;
    std::uint32_t& r = residues_[static_cast<std::size_t>(i)];
    r = r >= back ? r - back : r + p - back;
    zero |= r == 0;
  }
  smallFactor_ = zero;
}

}  // namespace primi
