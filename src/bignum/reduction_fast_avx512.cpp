// The reduction step in 512-bit vectors. Every function of this file is built
// for AVX-512 and is reached only through avx512ReductionKernels, which the
// kernel selection calls after checking the processor.
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "bignum/kernel_arch.hpp"
#include "bignum/reduction_fast.hpp"

#if PRIMI_HAS_AVX512_PATH

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,fma"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl,fma")
#endif

#include "bignum/reduction_sweeps.hpp"

namespace primi {

namespace {

// One step over the T + 2 positions low to low + T + 1, made on the NB blocks
// of 8 limbs at positions 8b to 8b + 7 that cover them, so that every load of
// a block meets the store of the same block by the step before. p is placed
// at position low by one permutation per block.
//
// Each column c = x - q * P(i) is exact (a whole number above -B^2). Its floor
// quotient h by B is the floor of (c + 1/2) / B formed from rounded quotients,
// which the half keeps at least 1 / (2B) from a whole number, and its remainder
// c - h B is exact. The digit lo(i) + h(i - 1) lies in -(B - 1) to B - 1; a negative
// digit takes B and lends 1 to the digit above. That is the whole result unless
// a digit 0 receives such a borrow and passes it on: then a result comes out
// negative, and the step resolves every borrow from the bit masks of the
// negative digits (which generate one) and the zero digits (which pass one on).
//
// The lanes of the blocks outside the step face zeros of p and hold limbs
// from 0 to B - 1 (below `low` the number's own limbs, above low + T + 1 the
// zeros above a reduction's top): they have no borrow, and they are stored
// back unchanged.
template <int W, int NB>
class Avx512Stepper {
 public:
  explicit Avx512Stepper(const Modulus& m) : t_(m.top) {
#pragma GCC unroll 8
    for (int b = 0; b < NB; ++b) {
      __mmask8 pLanes = 0;
      for (int l = 0; l < 8; ++l) {
        if (8 * b + l <= m.top) pLanes = static_cast<__mmask8>(pLanes | (1u << l));
      }
      p_[b] = _mm512_maskz_loadu_pd(pLanes, m.p->limb.data() + 8 * b);
      scaledP_[b] = _mm512_mul_pd(p_[b], _mm512_set1_pd(LimbWidth<W>::kInverseBase));
    }
  }

  // The step at position j (see stepAt in reduction_sweeps.hpp), with the
  // quotient digit formed in the vector registers that use it.
  [[gnu::always_inline]] inline void stepAt(double* x, int j, const SweepConstants& c,
                                            int& reductionAlignment) {
    // (estimate + 1/2) / (P(T) + 1) as one fused multiply-add, rounded once.
    const double xj = x[j];
    const bool oneLimb = xj >= c.divisor;
    reductionAlignment = c.t + 1 - static_cast<int>(oneLimb);
    assert(j - reductionAlignment >= 0);
    const __m512d top = _mm512_set1_pd(xj);
    const __m512d inverse = _mm512_set1_pd(c.inverseDivisor);
    const __m512d halfInverse = _mm512_set1_pd(0.5 * c.inverseDivisor);
    const __m512d twoLimb =
        _mm512_fmadd_pd(top, _mm512_set1_pd(LimbWidth<W>::kBaseDouble), _mm512_set1_pd(x[j - 1]));
    const __mmask8 one = _mm512_cmp_pd_mask(top, _mm512_set1_pd(c.divisor), _CMP_GE_OQ);
    const __m512d estimate = _mm512_mask_mov_pd(twoLimb, one, top);
    const __m512d q =
        _mm512_maskz_roundscale_pd(0xFF, _mm512_fmadd_pd(estimate, inverse, halfInverse),
                                   _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    assert(_mm512_cvtsd_f64(q) ==
           __builtin_floor((oneLimb ? xj : xj * LimbWidth<W>::kBaseDouble + x[j - 1]) / c.divisor));
    // The blocks follow from j alone, so that their loads need not wait for
    // the alignment: the step's lanes start at offset 0 to 8 in them.
    // At j = T (a one-limb step, from position 0) the blocks start at 0. The
    // offset's one-limb part comes from the vector mask, so the permutations
    // of p need not wait for the scalar comparison either.
    const int twoLimbLow = j - c.t - 1;
    const int first = (twoLimbLow < 0 ? 0 : twoLimbLow) & ~7;
    const __m512i twoLimbIndex = _mm512_sub_epi64(_mm512_set_epi64(15, 14, 13, 12, 11, 10, 9, 8),
                                                  _mm512_set1_epi64(twoLimbLow - first));
    const __m512i index =
        _mm512_mask_sub_epi64(twoLimbIndex, one, twoLimbIndex, _mm512_set1_epi64(1));
    step(x + first, twoLimbLow + static_cast<int>(oneLimb) - first, index, q);
  }

 private:
  // Reads and writes blocks[0..8 NB - 1]; p's limb 0 faces blocks[offset],
  // and lane l of index holds 8 + l - offset.
  [[gnu::always_inline]] inline void step(double* blocks, int offset, __m512i index, __m512d q) {
    assert(_mm_cvtsi128_si64(_mm512_extracti64x2_epi64(index, 0)) == 8 - offset);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d base = _mm512_set1_pd(LimbWidth<W>::kBaseDouble);
    __m512d digit[NB];
    columnDigits(blocks, index, q, digit);
    __m512d result[NB];
    __mmask8 wrong = 0;
    __m512d previousLent = zero;
#pragma GCC unroll 8
    for (int b = 0; b < NB; ++b) {
      const __mmask8 negative = _mm512_cmp_pd_mask(digit[b], zero, _CMP_LT_OQ);
      const __m512d lent = _mm512_maskz_mov_pd(negative, one);
      const __m512d borrowed = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(
          0xFF, _mm512_castpd_si512(lent), _mm512_castpd_si512(previousLent), 7));
      previousLent = lent;
      result[b] = _mm512_sub_pd(_mm512_mask_add_pd(digit[b], negative, digit[b], base), borrowed);
      wrong = static_cast<__mmask8>(wrong | _mm512_cmp_pd_mask(result[b], zero, _CMP_LT_OQ));
    }
    if (__builtin_expect(wrong != 0, 0)) {
      stepResolvingEveryBorrow(blocks, offset, index, q);
      return;
    }
#pragma GCC unroll 8
    for (int b = 0; b < NB; ++b) _mm512_storeu_pd(blocks + 8 * b, result[b]);
  }

  // The limbs lo(i) + h(i - 1) of the step, borrows not yet taken.
  // Lane l of block b faces p's limb 8b + l - offset: index holds 8 + l - offset.
  [[gnu::always_inline]] inline void columnDigits(const double* blocks, __m512i index, __m512d q,
                                                  __m512d* digit) const {
    const __m512d half = _mm512_set1_pd(0.5);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d base = _mm512_set1_pd(LimbWidth<W>::kBaseDouble);
    const __m512d inverseBase = _mm512_set1_pd(LimbWidth<W>::kInverseBase);
    __m512d previousHigh = zero;
#pragma GCC unroll 8
    for (int b = 0; b < NB; ++b) {
      const __m512d pb = _mm512_permutex2var_pd(b == 0 ? zero : p_[b - 1], index, p_[b]);
      const __m512d scaledPb =
          _mm512_permutex2var_pd(b == 0 ? zero : scaledP_[b - 1], index, scaledP_[b]);
      const __m512d xb = _mm512_loadu_pd(blocks + 8 * b);
      const __m512d column = _mm512_fnmadd_pd(q, pb, xb);
      // (c + 1/2) / B as (x + 1/2) / B - q * (P(i) / B), rounded once: the
      // errors of the rounded quotients and of the sum stay below B * 2^-51,
      // far inside the 1 / (2B) that separates the value from a whole number.
      const __m512d scaledColumn =
          _mm512_fnmadd_pd(q, scaledPb, _mm512_mul_pd(_mm512_add_pd(xb, half), inverseBase));
      const __m512d high =
          _mm512_maskz_roundscale_pd(0xFF, scaledColumn, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      const __m512d rest = _mm512_fnmadd_pd(high, base, column);
      const __m512d carried = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(
          0xFF, _mm512_castpd_si512(high), _mm512_castpd_si512(previousHigh), 7));
      previousHigh = high;
      digit[b] = _mm512_add_pd(rest, carried);
    }
  }

  // The step once more with every borrow from the masks: the borrow into each
  // lane is the carry of (generate | propagate) + generate.
  [[gnu::noinline]] void stepResolvingEveryBorrow(double* blocks, [[maybe_unused]] int offset,
                                                  __m512i index, __m512d q) const {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d base = _mm512_set1_pd(LimbWidth<W>::kBaseDouble);
    __m512d digit[NB];
    columnDigits(blocks, index, q, digit);
    std::uint64_t generate = 0;
    std::uint64_t propagate = 0;
    for (int b = 0; b < NB; ++b) {
      generate |= static_cast<std::uint64_t>(_mm512_cmp_pd_mask(digit[b], zero, _CMP_LT_OQ))
                  << (8 * b);
      propagate |= static_cast<std::uint64_t>(_mm512_cmp_pd_mask(digit[b], zero, _CMP_EQ_OQ))
                   << (8 * b);
    }
    const std::uint64_t borrowIn = ((generate | propagate) + generate) ^ propagate;
    const std::uint64_t borrowOut = borrowIn >> 1;
    assert((borrowIn >> (offset + t_ + 2)) == 0);
    for (int b = 0; b < NB; ++b) {
      __m512d r =
          _mm512_mask_add_pd(digit[b], static_cast<__mmask8>(borrowOut >> (8 * b)), digit[b], base);
      r = _mm512_mask_sub_pd(r, static_cast<__mmask8>(borrowIn >> (8 * b)), r, one);
      _mm512_storeu_pd(blocks + 8 * b, r);
    }
  }

  int t_;
  __m512d p_[NB];
  __m512d scaledP_[NB];  // P(i) / B, rounded
};

enum class Sweep { kSquare, kProduct, kSquaringPhase };

// Calls f(std::integral_constant<int, NB>) with NB the number of 8-limb
// blocks that hold T + 2 lanes from an offset of up to 8 in the first block.
template <class F>
void withBlockCount(int t, F&& f) {
  switch ((t + 9) / 8 + 1) {
    case 2:
      f(std::integral_constant<int, 2>{});
      break;
    case 3:
      f(std::integral_constant<int, 3>{});
      break;
    case 4:
      f(std::integral_constant<int, 4>{});
      break;
    case 5:
      f(std::integral_constant<int, 5>{});
      break;
    case 6:
      f(std::integral_constant<int, 6>{});
      break;
    default:
      f(std::integral_constant<int, 7>{});
      break;
  }
}

template <int W, Sweep S>
void reduceAvx512(LimbNumber& x, int top, const Modulus& m, int& reductionAlignment) {
  // Reads x[0..top+71] (zero above top) and p[0..T]; writes x[0..top] and
  // reductionAlignment as the straightforward sweep S does.
  assert(validEntry(x, top, m) && m.base == LimbWidth<W>::kBaseDouble);
  withBlockCount(m.top, [&](auto blocks) {
    Avx512Stepper<W, decltype(blocks)::value> stepper(m);
    const SweepConstants c = sweepConstants(m);
    if constexpr (S == Sweep::kSquare) {
      sweepSquare<W>(stepper, x.limb.data(), top, c, reductionAlignment);
    } else if constexpr (S == Sweep::kProduct) {
      sweepProduct<W>(stepper, x.limb.data(), top, c, reductionAlignment);
    } else {
      sweepSquaringPhase<W>(stepper, x.limb.data(), top, c, reductionAlignment);
    }
  });
}

template <int W>
void reduceProductThenSquareAvx512(LimbNumber& product, int productTop, LimbNumber& square,
                                   int squareTop, const Modulus& m, int& reductionAlignment) {
  // Reads and writes what reduceProduct(product) and then reduceSquare(square)
  // do; the two chains of dependent steps run side by side in the vector unit.
  assert(validEntry(product, productTop, m) && validEntry(square, squareTop, m));
  assert(&product != &square && m.base == LimbWidth<W>::kBaseDouble);
  withBlockCount(m.top, [&](auto blocks) {
    Avx512Stepper<W, decltype(blocks)::value> stepper(m);
    sweepProductThenSquare<W>(stepper, product.limb.data(), productTop, square.limb.data(),
                              squareTop, sweepConstants(m), reductionAlignment);
  });
}

template <int W>
FastReductions reductionsFor() {
  return FastReductions{reduceAvx512<W, Sweep::kSquare>, reduceAvx512<W, Sweep::kProduct>,
                        reduceAvx512<W, Sweep::kSquaringPhase>, reduceProductThenSquareAvx512<W>};
}

}  // namespace

FastReductions avx512ReductionKernels(int limbWidth) {
  assert(limbWidth >= 5 && limbWidth <= 7);
  return limbWidth == 5   ? reductionsFor<5>()
         : limbWidth == 6 ? reductionsFor<6>()
                          : reductionsFor<7>();
}

}  // namespace primi

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace primi {

FastReductions avx512ReductionKernels(int) {
  return FastReductions{};
}

}  // namespace primi

#endif
