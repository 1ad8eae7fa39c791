// The eight-lane operations of PortableLanes (vector_lanes_portable.hpp).
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/vector_lanes_portable.hpp"

namespace primi {

namespace {

WideWord product(std::uint64_t a, std::uint64_t b) {
  return static_cast<WideWord>(a & kLimbMask52) * (b & kLimbMask52);
}

}  // namespace

PortableLanes::Vec PortableLanes::madd52lo(const Vec& acc, const Vec& a, const Vec& b) {
  Vec r;
  for (int k = 0; k < 8; ++k) r.v[k] = acc.v[k] + (product(a.v[k], b.v[k]) & kLimbMask52);
  return r;
}

PortableLanes::Vec PortableLanes::madd52hi(const Vec& acc, const Vec& a, const Vec& b) {
  Vec r;
  for (int k = 0; k < 8; ++k) {
    r.v[k] = acc.v[k] + static_cast<std::uint64_t>(product(a.v[k], b.v[k]) >> kLimbBits);
  }
  return r;
}

PortableLanes::Vec PortableLanes::add(const Vec& a, const Vec& b) {
  Vec r;
  for (int k = 0; k < 8; ++k) r.v[k] = a.v[k] + b.v[k];
  return r;
}

PortableLanes::Vec PortableLanes::sub(const Vec& a, const Vec& b) {
  Vec r;
  for (int k = 0; k < 8; ++k) r.v[k] = a.v[k] - b.v[k];
  return r;
}

PortableLanes::Vec PortableLanes::high12(const Vec& a) {
  Vec r;
  for (int k = 0; k < 8; ++k) r.v[k] = a.v[k] >> kLimbBits;
  return r;
}

PortableLanes::Vec PortableLanes::signBit(const Vec& a) {
  Vec r;
  for (int k = 0; k < 8; ++k) r.v[k] = a.v[k] >> 63;
  return r;
}

PortableLanes::Vec PortableLanes::shiftSigned52(const Vec& a) {
  Vec r;
  for (int k = 0; k < 8; ++k) {
    r.v[k] = static_cast<std::uint64_t>(static_cast<std::int64_t>(a.v[k]) >> kLimbBits);
  }
  return r;
}

PortableLanes::Vec PortableLanes::low52(const Vec& a) {
  Vec r;
  for (int k = 0; k < 8; ++k) r.v[k] = a.v[k] & kLimbMask52;
  return r;
}

PortableLanes::Vec PortableLanes::quotient(const Vec& top, const Vec& mid, const Vec& low,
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

unsigned PortableLanes::equal(const Vec& a, const Vec& b) {
  unsigned m = 0;
  for (int k = 0; k < 8; ++k) m |= static_cast<unsigned>(a.v[k] == b.v[k]) << k;
  return m;
}

unsigned PortableLanes::below(const Vec& a, const Vec& b) {
  unsigned m = 0;
  for (int k = 0; k < 8; ++k) m |= static_cast<unsigned>(a.v[k] < b.v[k]) << k;
  return m;
}

PortableLanes::Vec PortableLanes::select(unsigned m, const Vec& a, const Vec& b) {
  Vec r;
  for (int k = 0; k < 8; ++k) r.v[k] = (m >> k & 1) != 0 ? b.v[k] : a.v[k];
  return r;
}

}  // namespace primi
