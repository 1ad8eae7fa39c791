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
  alignas(64) std::uint64_t col[kMaxColumns + 8];
  for (int n = 0; n <= tX; ++n) xs[kPad + n] = x[n];
  const int last = tX + tY + 1;
  const int blocks = last / 8 + 1;
  for (int b = 0; b < blocks; ++b) {
    __m512d sum = _mm512_setzero_pd();
    const int first = 8 * b - tX > 0 ? 8 * b - tX : 0;
    const int end = 8 * b + 7 < tY ? 8 * b + 7 : tY;
    for (int o = first; o <= end; ++o) {
      const __m512d xv = _mm512_loadu_pd(xs + kPad + 8 * b - o);
      sum = _mm512_fmadd_pd(_mm512_set1_pd(y[o]), xv, sum);
    }
    _mm512_store_si512(col + 8 * b, _mm512_maskz_cvttpd_epu64(0xFF, sum));
  }
  carryColumns<W>(col, last, buffer);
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
