#include "search/small_prime_filter.hpp"

#include <cassert>

#include "bignum/kernel_arch.hpp"

#if PRIMI_HAS_AVX512_PATH
#include <immintrin.h>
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

#if PRIMI_HAS_AVX512_PATH

PRIMI_AVX512 bool advanceAvx512(std::uint32_t* residues, const std::uint32_t* primes, int count,
                                std::uint32_t delta) {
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

SmallPrimeFilter::SmallPrimeFilter(KernelPath path) : table_(oddPrimeTable()), path_(path) {
  assert(kernelPathAvailable(path));
  for (int i = 0; i < table_.count; ++i) {
    primes_[static_cast<std::size_t>(i)] =
        static_cast<std::uint32_t>(table_.prime[static_cast<std::size_t>(i)]);
  }
}

int SmallPrimeFilter::primesFor(int digitCount) {
  // A composite that reaches the witness tests costs one power, from a few
  // microseconds at 13 digits to about 2 ms at 250, and a residue a fraction
  // of a nanosecond; the bounds below, measured on whole searches, are the
  // odd primes up to 2^13, 2^15, 2^17 and 2^20.
  if (digitCount < 20) return 1027;
  if (digitCount < 40) return 3511;
  if (digitCount < 80) return 12250;
  return 82024;
}

void SmallPrimeFilter::start(const LimbNumber& x, int top, double base, int primesUsed) {
  // Reads x[0..top]; writes residues_[0..primesUsed-1] = x mod primes_[i].
  assert(primesUsed >= 1 && primesUsed <= table_.count && top >= 0);
  const auto b = static_cast<std::uint64_t>(base);
  bool zero = false;
  for (int i = 0; i < primesUsed; ++i) {
    const std::uint64_t p = primes_[static_cast<std::size_t>(i)];
    const std::uint64_t bModP = b % p;
    std::uint64_t r = 0;
    for (int k = top; k >= 0; --k) r = (r * bModP + static_cast<std::uint64_t>(x[k])) % p;
    residues_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(r);
    zero = zero || r == 0;
  }
  primesUsed_ = primesUsed;
  smallFactor_ = zero;
}

void SmallPrimeFilter::advance(std::uint32_t delta) {
  // Writes residues_[0..primesUsed_-1] = (residue + delta) mod primes_[i].
  assert(delta == 2 || delta == 4);
#if PRIMI_HAS_AVX512_PATH
  if (path_ == KernelPath::kAvx512) {
    smallFactor_ = advanceAvx512(residues_.data(), primes_.data(), primesUsed_, delta);
    return;
  }
#endif
  smallFactor_ = advancePortable(residues_.data(), primes_.data(), primesUsed_, delta);
}

}  // namespace primi
