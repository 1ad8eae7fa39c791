// The eight-lane operations of the vector witness kernels in AVX-512 IFMA:
// the same operations as PortableLanes (vector_lanes_portable.hpp), each one
// instruction. Included only between PRIMI_IFMA_BEGIN and PRIMI_IFMA_END,
// after <immintrin.h>, so that every function here is built for the vector
// unit; reached only when the processor has IFMA.
#pragma once

namespace primi {

struct IfmaLanes {
  using Vec = __m512i;

  // Up to kInlineLimbs limbs a product is a few dozen instructions, and a
  // call would cost it the round trip of its operands through memory: the
  // kernels build it into its caller. Up to kLoopInlineLimbs the loops of
  // the windows have their own built in, which measured faster at 4 limbs
  // (the fixed window's a sixth faster at 3 and 4 limbs).
  static constexpr int kInlineLimbs = 2;
  static constexpr int kLoopInlineLimbs = 4;

  static Vec zero() { return _mm512_setzero_si512(); }
  static Vec set1(std::uint64_t x) { return _mm512_set1_epi64(static_cast<long long>(x)); }
  static Vec load(const std::uint64_t* from) { return _mm512_loadu_si512(from); }
  static void store(std::uint64_t* to, Vec x) { _mm512_storeu_si512(to, x); }

  static Vec madd52lo(Vec acc, Vec a, Vec b) { return _mm512_madd52lo_epu64(acc, a, b); }
  static Vec madd52hi(Vec acc, Vec a, Vec b) { return _mm512_madd52hi_epu64(acc, a, b); }

  static Vec add(Vec a, Vec b) { return _mm512_add_epi64(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm512_sub_epi64(a, b); }
  // The masked forms: GCC 12 builds the unmasked ones on an undefined vector
  // that -Wuninitialized reports.
  static Vec high12(Vec a) { return _mm512_maskz_srli_epi64(0xFF, a, kLimbBits); }
  static Vec signBit(Vec a) { return _mm512_maskz_srli_epi64(0xFF, a, 63); }
  static Vec shiftSigned52(Vec a) { return _mm512_maskz_srai_epi64(0xFF, a, kLimbBits); }
  static Vec low52(Vec a) {
    return _mm512_and_si512(a, _mm512_set1_epi64(static_cast<long long>(kLimbMask52)));
  }

  // trunc(max(0, top sHigh + mid s + low sLow - 1/2)) in doubles, the scales
  // doubles in the words of their lanes, top, mid and low below 2^53.
  static Vec quotient(Vec top, Vec mid, Vec low, Vec sHigh, Vec s, Vec sLow) {
    __m512d q = _mm512_maskz_fmadd_pd(0xFF, _mm512_maskz_cvtepu64_pd(0xFF, low),
                                      _mm512_castsi512_pd(sLow), _mm512_set1_pd(-0.5));
    q = _mm512_maskz_fmadd_pd(0xFF, _mm512_maskz_cvtepu64_pd(0xFF, mid), _mm512_castsi512_pd(s), q);
    q = _mm512_maskz_fmadd_pd(0xFF, _mm512_maskz_cvtepu64_pd(0xFF, top), _mm512_castsi512_pd(sHigh),
                              q);
    return _mm512_maskz_cvttpd_epu64(0xFF, _mm512_maskz_max_pd(0xFF, q, _mm512_setzero_pd()));
  }

  static unsigned equal(Vec a, Vec b) { return _mm512_cmpeq_epu64_mask(a, b); }
  static unsigned below(Vec a, Vec b) { return _mm512_cmplt_epu64_mask(a, b); }
  static Vec select(unsigned m, Vec a, Vec b) {
    return _mm512_mask_blend_epi64(static_cast<__mmask8>(m), a, b);
  }
};

}  // namespace primi
