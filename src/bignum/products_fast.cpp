#include "bignum/products_fast.hpp"

#include <cassert>
#include <cmath>
#include <cstdint>

#include "bignum/kernel_arch.hpp"

#if PRIMI_HAS_AVX512_PATH
#include <immintrin.h>
#endif

namespace primi {

namespace {

constexpr int kMaxColumns = 2 * kMaxKernelLimbs + 2;

// Writes the digits of the column sums col[0..last] into buffer[0..last]. Every
// column is below 2^53 and the carry out of column `last` is 0.
template <int W>
inline void carryColumns(const std::uint64_t* col, int last, LimbNumber& buffer) {
  constexpr std::uint64_t kBase = LimbWidth<W>::kBase;
  std::uint64_t carry = 0;
  for (int i = 0; i <= last; ++i) {
    const std::uint64_t t = col[i] + carry;
    carry = t / kBase;
    buffer[i] = static_cast<double>(t - carry * kBase);
  }
  assert(carry == 0);
}

[[maybe_unused]] bool validOperands(const LimbNumber& x, int tX, const LimbNumber& y, int tY,
                                    const LimbNumber& buffer, double base) {
  if (tX < 0 || tY < 0 || tX >= kMaxKernelLimbs || tY >= kMaxKernelLimbs) return false;
  if (&buffer == &x || &buffer == &y) return false;
  for (int i = 0; i <= tX; ++i) {
    if (x[i] < 0 || x[i] >= base || x[i] != std::floor(x[i])) return false;
  }
  for (int i = 0; i <= tY; ++i) {
    if (y[i] < 0 || y[i] >= base || y[i] != std::floor(y[i])) return false;
  }
  for (int i = 0; i <= tX + tY + 1; ++i) {
    if (buffer[i] != 0) return false;
  }
  // (min(tX, tY) + 1) products of at most (B - 1)^2 per column stay below 2^53.
  const double products = (tX < tY ? tX : tY) + 1;
  return products * (base - 1) * (base - 1) < 9007199254740992.0;
}

template <int W>
void multiplyPortable(const LimbNumber& x, int tX, const LimbNumber& y, int tY,
                      LimbNumber& buffer) {
  // Reads x[0..tX] and y[0..tY], writes buffer[0..tX+tY+1], which holds zeros
  // there on entry.
  assert(validOperands(x, tX, y, tY, buffer, LimbWidth<W>::kBaseDouble));
  std::uint64_t xs[kMaxKernelLimbs];
  std::uint64_t col[kMaxColumns] = {};
  for (int n = 0; n <= tX; ++n) xs[n] = static_cast<std::uint64_t>(x[n]);
  for (int o = 0; o <= tY; ++o) {
    const std::uint64_t yo = static_cast<std::uint64_t>(y[o]);
    std::uint64_t* row = col + o;
    for (int n = 0; n <= tX; ++n) row[n] += xs[n] * yo;
  }
  carryColumns<W>(col, tX + tY + 1, buffer);
}

#if PRIMI_HAS_AVX512_PATH

// Writes the digits of the column sums sums[0..last] (each below 2^53, whole)
// into buffer[0..last], eight columns at a time. A sum splits into l + m B +
// h B^2 with l, m below B and h below 90; l(k) + m(k - 1) + h(k - 2) is below
// 3B and splits into f + e B with e at most 2; f(k) + e(k - 1) is the digit
// unless it reaches B, which a scalar carry then settles. At width 7 the first
// floor quotient by B can be one off (the sum has up to 53 bits) and is
// corrected from its exact remainder; the others are exact as in the
// reduction.
template <int W>
PRIMI_AVX512 void carrySums(const double* sums, int last, LimbNumber& buffer) {
  const __m512d zero = _mm512_setzero_pd();
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d half = _mm512_set1_pd(0.5);
  const __m512d base = _mm512_set1_pd(LimbWidth<W>::kBaseDouble);
  const __m512d inverse = _mm512_set1_pd(LimbWidth<W>::kInverseBase);
  constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
  __m512d previousMiddle = zero;
  __m512d previousHigh = zero;
  __m512d previousCarry = zero;
  __mmask8 tooLarge = 0;
  const int blocks = last / 8 + 1;
  for (int b = 0; b < blocks; ++b) {
    const __m512d c = _mm512_load_pd(sums + 8 * b);
    __m512d quotient;
    __m512d low;
    if constexpr (W <= 6) {
      // A sum is below 56 B^2 < 2^46 here, so (c + 1/2) / B, below 56 B and
      // formed by one fused multiply-add with 1 / B rounded, is off by less
      // than 56 B * 2^-51 < 2^-25, inside the 1 / (2B) that separates it from
      // a whole number: its floor is exact.
      quotient = _mm512_maskz_roundscale_pd(
          0xFF, _mm512_fmadd_pd(c, inverse, _mm512_mul_pd(half, inverse)), kFloor);
      low = _mm512_fnmadd_pd(quotient, base, c);
    } else {
      quotient = _mm512_maskz_roundscale_pd(0xFF, _mm512_mul_pd(c, inverse), kFloor);
      low = _mm512_fnmadd_pd(quotient, base, c);
      const __mmask8 under = _mm512_cmp_pd_mask(low, zero, _CMP_LT_OQ);
      quotient = _mm512_mask_sub_pd(quotient, under, quotient, one);
      low = _mm512_mask_add_pd(low, under, low, base);
      const __mmask8 over = _mm512_cmp_pd_mask(low, base, _CMP_GE_OQ);
      quotient = _mm512_mask_add_pd(quotient, over, quotient, one);
      low = _mm512_mask_sub_pd(low, over, low, base);
    }
    const __m512d high = _mm512_maskz_roundscale_pd(
        0xFF, _mm512_mul_pd(_mm512_add_pd(quotient, half), inverse), kFloor);
    const __m512d middle = _mm512_fnmadd_pd(high, base, quotient);
    const __m512d middleIn = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(
        0xFF, _mm512_castpd_si512(middle), _mm512_castpd_si512(previousMiddle), 7));
    const __m512d highIn = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(
        0xFF, _mm512_castpd_si512(high), _mm512_castpd_si512(previousHigh), 6));
    previousMiddle = middle;
    previousHigh = high;
    const __m512d d = _mm512_add_pd(_mm512_add_pd(low, middleIn), highIn);
    const __m512d carry =
        _mm512_maskz_roundscale_pd(0xFF, _mm512_mul_pd(_mm512_add_pd(d, half), inverse), kFloor);
    const __m512d rest = _mm512_fnmadd_pd(carry, base, d);
    const __m512d carryIn = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(
        0xFF, _mm512_castpd_si512(carry), _mm512_castpd_si512(previousCarry), 7));
    previousCarry = carry;
    const __m512d digit = _mm512_add_pd(rest, carryIn);
    tooLarge = static_cast<__mmask8>(tooLarge | _mm512_cmp_pd_mask(digit, base, _CMP_GE_OQ));
    // Whole blocks, so that the reduction's loads of the same blocks take the
    // stored values straight from the stores; the slots above `last` keep
    // what they hold.
    double* out = buffer.limb.data() + 8 * b;
    const int lanes = last - 8 * b + 1;
    const __mmask8 keep = lanes >= 8 ? 0xFF : static_cast<__mmask8>((1u << lanes) - 1);
    _mm512_storeu_pd(out, _mm512_mask_mov_pd(_mm512_loadu_pd(out), keep, digit));
  }
  if (__builtin_expect(tooLarge != 0, 0)) {
    alignas(64) std::uint64_t col[kMaxColumns + 8];
    for (int i = 0; i <= last; ++i) col[i] = static_cast<std::uint64_t>(sums[i]);
    carryColumns<W>(col, last, buffer);
  }
}

template <int W>
PRIMI_AVX512 void multiplyAvx512(const LimbNumber& x, int tX, const LimbNumber& y, int tY,
                                 LimbNumber& buffer) {
  // Reads x[0..tX] and y[0..tY], writes buffer[0..tX+tY+1], which holds zeros
  // there on entry. Column block b (columns 8b to 8b + 7) sums y[o] times the
  // eight limbs of x that face it, read from a copy of x with 8 zeros on each
  // side; the sums are exact in doubles.
  assert(validOperands(x, tX, y, tY, buffer, LimbWidth<W>::kBaseDouble));
  constexpr int kPad = 8;
  alignas(64) double xs[kPad + kMaxKernelLimbs + kPad] = {};
  alignas(64) double sums[kMaxColumns + 8];
  for (int n = 0; n <= tX; ++n) xs[kPad + n] = x[n];
  const int last = tX + tY + 1;
  const int blocks = last / 8 + 1;
  // Four partial sums per block, so that the additions of one block do not
  // wait on each other; every partial sum is a whole number below the total.
  for (int b = 0; b < blocks; ++b) {
    __m512d sum[4] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd(),
                      _mm512_setzero_pd()};
    const int first = 8 * b - tX > 0 ? 8 * b - tX : 0;
    const int end = 8 * b + 7 < tY ? 8 * b + 7 : tY;
    int o = first;
    for (; o + 3 <= end; o += 4) {
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const __m512d xv = _mm512_loadu_pd(xs + kPad + 8 * b - o - k);
        sum[k] = _mm512_fmadd_pd(_mm512_set1_pd(y[o + k]), xv, sum[k]);
      }
    }
    for (; o <= end; ++o) {
      const __m512d xv = _mm512_loadu_pd(xs + kPad + 8 * b - o);
      sum[0] = _mm512_fmadd_pd(_mm512_set1_pd(y[o]), xv, sum[0]);
    }
    _mm512_store_pd(sums + 8 * b,
                    _mm512_add_pd(_mm512_add_pd(sum[0], sum[1]), _mm512_add_pd(sum[2], sum[3])));
  }
  carrySums<W>(sums, last, buffer);
}

#endif

}  // namespace

MultiplyKernel fastMultiplyKernel(int limbWidth, KernelPath path) {
  assert(limbWidth >= 5 && limbWidth <= 7);
#if PRIMI_HAS_AVX512_PATH
  if (path == KernelPath::kAvx512) {
    return limbWidth == 5   ? multiplyAvx512<5>
           : limbWidth == 6 ? multiplyAvx512<6>
                            : multiplyAvx512<7>;
  }
#else
  (void)path;
#endif
  return limbWidth == 5   ? multiplyPortable<5>
         : limbWidth == 6 ? multiplyPortable<6>
                          : multiplyPortable<7>;
}

}  // namespace primi
