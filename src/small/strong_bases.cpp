#include "small/strong_bases.hpp"

#include <array>
#include <bit>
#include <cassert>

#include "engine/word_montgomery.hpp"
#include "engine/word_primality.hpp"
#include "platform/limits.hpp"

namespace primi {

namespace {

// The first nine prime bases, and below which n the first k of them decide:
// kBaseBound[k - 1] is the smallest odd composite that passes the tests to
// the first k bases (the bound for 8 bases is the one for 7).
constexpr int kMaxBases = 9;
constexpr std::array<std::uint64_t, kMaxBases> kBases = {2, 3, 5, 7, 11, 13, 17, 19, 23};
constexpr std::array<std::uint64_t, kMaxBases - 1> kBaseBound = {
    2047,          1373653,       25326001,        3215031751,
    2152302898747, 3474749660383, 341550071728321, 341550071728321};

int topBit(std::uint64_t d) {
  return 63 - std::countl_zero(d);
}

}  // namespace

int strongBaseCount(std::uint64_t n) {
  assert(n < kExactIntegerLimit);
  int k = 1;
  while (k < kMaxBases && n >= kBaseBound[static_cast<std::size_t>(k - 1)]) ++k;
  return k;
}

bool isPrimeByStrongBases(std::uint64_t n) {
  assert(n % 2 == 1 && n > kLargestStrongBase && n < kExactIntegerLimit);
  const WordModulus m(n);
  const int s = std::countr_zero(n - 1);
  const std::uint64_t d = (n - 1) >> s;
  // Most composites fail the first test: the others only run for those that
  // pass it.
  if (!isStrongToTwo(m)) return false;
  const int count = strongBaseCount(n);
  // bases[1..count-1] and their powers, one independent chain of products
  // each, which the processor overlaps.
  std::array<std::uint64_t, kMaxBases> base{};
  std::array<std::uint64_t, kMaxBases> x{};
  for (int i = 1; i < count; ++i) {
    base[static_cast<std::size_t>(i)] = m.toMontgomery(kBases[static_cast<std::size_t>(i)]);
  }
  x = base;
  for (int bit = topBit(d) - 1; bit >= 0; --bit) {
    for (int i = 1; i < count; ++i) {
      const auto j = static_cast<std::size_t>(i);
      x[j] = m.multiply(x[j], x[j]);
    }
    if ((d >> bit) & 1) {
      for (int i = 1; i < count; ++i) {
        const auto j = static_cast<std::size_t>(i);
        x[j] = m.multiply(x[j], base[j]);
      }
    }
  }
  for (int i = 1; i < count; ++i) {
    if (!endsStrong(m, x[static_cast<std::size_t>(i)], s)) return false;
  }
  return true;
}

bool isPrimeByStrongTests(std::uint64_t n) {
  if (n < kLucasFrom) return isPrimeByStrongBases(n);
  assert(n % 2 == 1 && n < kExactIntegerLimit);
  const WordModulus m(n);
  return isStrongToTwo(m) && isStrongLucasProbablePrime(m);
}

}  // namespace primi
