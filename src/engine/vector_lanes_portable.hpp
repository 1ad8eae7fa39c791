// The eight-lane operations of the vector witness kernels in plain C++, one
// 64-bit word per lane: the kernels of witness_vector_kernels.hpp built on
// these compute lane for lane what the AVX-512 IFMA forms compute, on any
// processor. The tests and the fuzz target run them where the processor lacks
// IFMA.
#pragma once

#include <cstdint>

#include "engine/witness_engine.hpp"
#include "engine/word_montgomery.hpp"

namespace primi {

// Each operation is an out-of-line call: the kernels unroll their products
// fully, and inlining eight-word loops into them would only make the builds
// slow. They are defined once, in portable/portable_lanes.cpp, optimized
// whatever the build of the kernels that call them.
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
  [[gnu::noinline]] static Vec madd52lo(const Vec& acc, const Vec& a, const Vec& b);
  [[gnu::noinline]] static Vec madd52hi(const Vec& acc, const Vec& a, const Vec& b);

  [[gnu::noinline]] static Vec add(const Vec& a, const Vec& b);
  [[gnu::noinline]] static Vec sub(const Vec& a, const Vec& b);
  [[gnu::noinline]] static Vec high12(const Vec& a);         // a >> 52
  [[gnu::noinline]] static Vec signBit(const Vec& a);        // a >> 63
  [[gnu::noinline]] static Vec shiftSigned52(const Vec& a);  // a >> 52, a signed
  [[gnu::noinline]] static Vec low52(const Vec& a);

  // trunc(max(0, top sHigh + mid s + low sLow - 1/2)) in doubles, the scales
  // doubles in the words of their lanes, top, mid and low below 2^53: the
  // same fused steps as the vector unit's, so the same quotients.
  [[gnu::noinline]] static Vec quotient(const Vec& top, const Vec& mid, const Vec& low,
                                        const Vec& sHigh, const Vec& s, const Vec& sLow);

  // Bit k: lane k of a equals (is below) lane k of b.
  [[gnu::noinline]] static unsigned equal(const Vec& a, const Vec& b);
  [[gnu::noinline]] static unsigned below(const Vec& a, const Vec& b);
  // Lane k: b where bit k of m is set, a elsewhere.
  [[gnu::noinline]] static Vec select(unsigned m, const Vec& a, const Vec& b);
};

}  // namespace primi
