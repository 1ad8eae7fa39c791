// The eight-lane operations of the vector witness kernels in plain C++, one
// 64-bit word per lane: the kernels of witness_vector_kernels.hpp built on
// these compute lane for lane what the AVX-512 IFMA forms compute, on any
// processor. The tests and the fuzz target run them where the processor lacks
// IFMA.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/witness_engine.hpp"
#include "engine/word_montgomery.hpp"

namespace primi {

// Each operation is an out-of-line call: the kernels unroll their products
// fully, and inlining eight-word loops into them would only make the builds
// slow.
struct PortableLanes {
  struct alignas(64) Vec {
    std::uint64_t v[8];
  };

  // The kernels call every product: built into its callers, a product of
  // calls would only make the builds slow.
  static constexpr int kInlineLimbs = 0;
  static constexpr int kLoopInlineLimbs = 0;

  static Vec zero() { return set1(0); }
  static Vec set1(std::uint64_t x) {
    Vec r;
    for (auto& lane : r.v) lane = x;
    return r;
  }
  static Vec load(const std::uint64_t* from) {
    Vec r;
    for (int k = 0; k < 8; ++k) r.v[k] = from[k];
    return r;
  }
  static void store(std::uint64_t* to, const Vec& x) {
    for (int k = 0; k < 8; ++k) to[k] = x.v[k];
  }

  // acc + the low (high) 52 bits of the 104-bit product of the low 52 bits of
  // a and b, modulo 2^64.
  [[gnu::noinline]] static Vec madd52lo(const Vec& acc, const Vec& a, const Vec& b) {
    Vec r;
    for (int k = 0; k < 8; ++k) r.v[k] = acc.v[k] + (product(a.v[k], b.v[k]) & kLimbMask52);
    return r;
  }
  [[gnu::noinline]] static Vec madd52hi(const Vec& acc, const Vec& a, const Vec& b) {
    Vec r;
    for (int k = 0; k < 8; ++k) {
      r.v[k] = acc.v[k] + static_cast<std::uint64_t>(product(a.v[k], b.v[k]) >> kLimbBits);
    }
    return r;
  }

  [[gnu::noinline]] static Vec add(const Vec& a, const Vec& b) {
    Vec r;
    for (int k = 0; k < 8; ++k) r.v[k] = a.v[k] + b.v[k];
    return r;
  }
  [[gnu::noinline]] static Vec sub(const Vec& a, const Vec& b) {
    Vec r;
    for (int k = 0; k < 8; ++k) r.v[k] = a.v[k] - b.v[k];
    return r;
  }
  [[gnu::noinline]] static Vec high12(const Vec& a) {  // a >> 52
    Vec r;
    for (int k = 0; k < 8; ++k) r.v[k] = a.v[k] >> kLimbBits;
    return r;
  }
  [[gnu::noinline]] static Vec signBit(const Vec& a) {  // a >> 63
    Vec r;
    for (int k = 0; k < 8; ++k) r.v[k] = a.v[k] >> 63;
    return r;
  }
  [[gnu::noinline]] static Vec shiftSigned52(const Vec& a) {  // a >> 52, a signed
    Vec r;
    for (int k = 0; k < 8; ++k) {
      r.v[k] = static_cast<std::uint64_t>(static_cast<std::int64_t>(a.v[k]) >> kLimbBits);
    }
    return r;
  }
  [[gnu::noinline]] static Vec low52(const Vec& a) {
    Vec r;
    for (int k = 0; k < 8; ++k) r.v[k] = a.v[k] & kLimbMask52;
    return r;
  }

  // trunc(max(0, top sHigh + mid s + low sLow - 1/2)) in doubles, the scales
  // doubles in the words of their lanes, top, mid and low below 2^53: the
  // same fused steps as the vector unit's, so the same quotients.
  [[gnu::noinline]] static Vec quotient(const Vec& top, const Vec& mid, const Vec& low,
                                        const Vec& sHigh, const Vec& s, const Vec& sLow) {
    Vec r;
    for (int k = 0; k < 8; ++k) {
      double q = std::fma(static_cast<double>(low.v[k]), std::bit_cast<double>(sLow.v[k]), -0.5);
      q = std::fma(static_cast<double>(mid.v[k]), std::bit_cast<double>(s.v[k]), q);
      q = std::fma(static_cast<double>(top.v[k]), std::bit_cast<double>(sHigh.v[k]), q);
      r.v[k] = static_cast<std::uint64_t>(q > 0 ? q : 0.0);
    }
    return r;
  }

  // Bit k: lane k of a equals (is below) lane k of b.
  [[gnu::noinline]] static unsigned equal(const Vec& a, const Vec& b) {
    unsigned m = 0;
    for (int k = 0; k < 8; ++k) m |= static_cast<unsigned>(a.v[k] == b.v[k]) << k;
    return m;
  }
  [[gnu::noinline]] static unsigned below(const Vec& a, const Vec& b) {
    unsigned m = 0;
    for (int k = 0; k < 8; ++k) m |= static_cast<unsigned>(a.v[k] < b.v[k]) << k;
    return m;
  }
  // Lane k: b where bit k of m is set, a elsewhere.
  [[gnu::noinline]] static Vec select(unsigned m, const Vec& a, const Vec& b) {
    Vec r;
    for (int k = 0; k < 8; ++k) r.v[k] = (m >> k & 1) != 0 ? b.v[k] : a.v[k];
    return r;
  }

 private:
  static WideWord product(std::uint64_t a, std::uint64_t b) {
    return static_cast<WideWord>(a & kLimbMask52) * (b & kLimbMask52);
  }
};

}  // namespace primi
