#include "small/odd_divisors.hpp"

#include <cassert>
#include <cmath>

#include "bignum/kernel_arch.hpp"

#if PRIMI_HAS_AVX512_PATH
#include <immintrin.h>
#endif

namespace primi {

namespace {

// Above every divisor limit (floor(sqrt(x)) < 2^27 for x < 2^53).
constexpr double kStopPrime = 1152921504606846976.0;  // 2^60

// Below 2^45 the product x * (1 / p) is within 2^-7 of x / p, so its nearest
// whole number q is x / p when p divides x, and x - q p (exact: q p < 2^46)
// is 0 exactly then. From 2^45 up the rounded quotient x / p itself is tested,
// as the straightforward form does.
constexpr double kReciprocalLimit = 35184372088832.0;  // 2^45

// 1.5 * 2^52: adding and subtracting it rounds a value below 2^51 to the
// nearest whole number.
constexpr double kRoundingShift = 6755399441055744.0;

// Whether an odd number from `from` (odd) up to `limit` divides x.
bool hasOddDivisorFrom(double x, double from, double limit) {
  for (double d = from; d <= limit; d += 2) {
    const double q = x / d;
    if (q == std::floor(q)) return true;
  }
  return false;
}

bool tableDivisorPortable(double x, double limit, const OddPrimeTable& table) {
  // Reads table.prime[0..] up to the first prime above limit.
  const bool reciprocal = x < kReciprocalLimit;
  for (int i = 0; table.prime[static_cast<std::size_t>(i)] <= limit; ++i) {
    const double p = table.prime[static_cast<std::size_t>(i)];
    if (reciprocal) {
      const double q =
          (x * table.inverse[static_cast<std::size_t>(i)] + kRoundingShift) - kRoundingShift;
      if (x - q * p == 0) return true;
    } else {
      const double q = x / p;
      if (q == std::floor(q)) return true;
    }
  }
  return false;
}

#if PRIMI_HAS_AVX512_PATH

PRIMI_AVX512 bool tableDivisorAvx512(double x, double limit, const OddPrimeTable& table) {
  // Reads table.prime[0..] in blocks of 8 up to the block that starts above
  // limit; the lanes above limit are left out of the verdict.
  const __m512d xv = _mm512_set1_pd(x);
  const __m512d limitV = _mm512_set1_pd(limit);
  const double* primes = table.prime.data();
  const double* inverses = table.inverse.data();
  if (x < kReciprocalLimit) {
    for (int i = 0; primes[i] <= limit; i += 8) {
      const __m512d p = _mm512_loadu_pd(primes + i);
      const __m512d q =
          _mm512_maskz_roundscale_pd(0xFF, _mm512_mul_pd(xv, _mm512_loadu_pd(inverses + i)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
      const __mmask8 inRange = _mm512_cmp_pd_mask(p, limitV, _CMP_LE_OQ);
      const __m512d rest = _mm512_fnmadd_pd(q, p, xv);
      if (_mm512_mask_cmp_pd_mask(inRange, rest, _mm512_setzero_pd(), _CMP_EQ_OQ) != 0) {
        return true;
      }
    }
    return false;
  }
  for (int i = 0; primes[i] <= limit; i += 8) {
    const __m512d p = _mm512_loadu_pd(primes + i);
    const __m512d q = _mm512_div_pd(xv, p);
    const __m512d whole =
        _mm512_maskz_roundscale_pd(0xFF, q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __mmask8 inRange = _mm512_cmp_pd_mask(p, limitV, _CMP_LE_OQ);
    if (_mm512_mask_cmp_pd_mask(inRange, q, whole, _CMP_EQ_OQ) != 0) return true;
  }
  return false;
}

#endif

}  // namespace

OddPrimeTable::OddPrimeTable() {
  // Writes prime[0..count-1] and inverse[0..count-1], then the stops. The odd
  // numbers below kPrimeTableBound are sieved in segments of 2^16 by the odd
  // primes up to 2^10, which the first segment finds.
  constexpr std::uint32_t kSegment = 1u << 16;  // odd numbers per segment
  std::array<bool, kSegment> composite{};
  for (std::uint32_t low = 1; low < kPrimeTableBound; low += 2 * kSegment) {
    // Slot k stands for low + 2k.
    composite.fill(false);
    for (int i = 0; i < count; ++i) {
      const auto p = static_cast<std::uint32_t>(prime[static_cast<std::size_t>(i)]);
      if (p * p >= low + 2 * kSegment) break;
      // The first odd multiple of p from max(p^2, low) on.
      std::uint32_t m = p * p >= low ? p * p : low + (p - low % p) % p;
      if (m % 2 == 0) m += p;
      for (; m < low + 2 * kSegment; m += 2 * p) composite[(m - low) / 2] = true;
    }
    for (std::uint32_t k = 0; k < kSegment; ++k) {
      const std::uint32_t n = low + 2 * k;
      if (n < 3 || n >= kPrimeTableBound || composite[k]) continue;
      if (low == 1) {
        // The first segment also finds the sieving primes: n is prime when no
        // smaller odd prime up to its square root divides it.
        bool divisible = false;
        for (int i = 0; i < count; ++i) {
          const auto p = static_cast<std::uint32_t>(prime[static_cast<std::size_t>(i)]);
          if (p * p > n) break;
          if (n % p == 0) {
            divisible = true;
            break;
          }
        }
        if (divisible) continue;
      }
      assert(count < kPrimeTableSlots - 8);
      prime[static_cast<std::size_t>(count)] = n;
      inverse[static_cast<std::size_t>(count)] = 1.0 / n;
      ++count;
    }
  }
  for (int i = count; i < kPrimeTableSlots; ++i) {
    prime[static_cast<std::size_t>(i)] = kStopPrime;
    inverse[static_cast<std::size_t>(i)] = 0;
  }
}

const OddPrimeTable& oddPrimeTable() {
  static const OddPrimeTable table;
  return table;
}

bool hasOddDivisorFast(double x, const OddPrimeTable& table, KernelPath path) {
  // Reads table; x odd with 3 <= x < 2^53.
  assert(x >= 3 && x < 9007199254740992.0 && x == std::floor(x));
  const double divisorLimit = std::floor(std::sqrt(x));
  bool found = false;
#if PRIMI_HAS_AVX512_PATH
  if (path == KernelPath::kAvx512) found = tableDivisorAvx512(x, divisorLimit, table);
#endif
  if (path == KernelPath::kPortable) found = tableDivisorPortable(x, divisorLimit, table);
  if (found) return true;
  // Beyond the table the odd numbers themselves, as the straightforward form.
  const double lastPrime = table.prime[static_cast<std::size_t>(table.count - 1)];
  return divisorLimit > lastPrime && hasOddDivisorFrom(x, lastPrime + 2, divisorLimit);
}

}  // namespace primi
