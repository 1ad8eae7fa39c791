#include "small/strong_bases.hpp"

#include <array>
#include <bit>
#include <cassert>

#include "platform/limits.hpp"

namespace primi {

namespace {

__extension__ typedef unsigned __int128 Wide;

// The first nine prime bases, and below which n the first k of them decide:
// kBaseBound[k - 1] is the smallest odd composite that passes the tests to
// the first k bases (the bound for 8 bases is the one for 7).
constexpr int kMaxBases = 9;
constexpr std::array<std::uint64_t, kMaxBases> kBases = {2, 3, 5, 7, 11, 13, 17, 19, 23};
constexpr std::array<std::uint64_t, kMaxBases - 1> kBaseBound = {
    2047,          1373653,       25326001,        3215031751,
    2152302898747, 3474749660383, 341550071728321, 341550071728321};

// Arithmetic modulo an odd n in Montgomery form, with R = 2^64: a number a is
// held as a * R mod n, in [0, n).
struct Montgomery {
  explicit Montgomery(std::uint64_t modulus) : n(modulus) {
    // n * n = 1 modulo 8; each step doubles the bits of n^-1 modulo 2^64.
    std::uint64_t inverse = n;
    for (int i = 0; i < 5; ++i) inverse *= 2 - n * inverse;
    nInverse = inverse;
    one = (0 - n) % n;  // 2^64 mod n
    minusOne = n - one;
  }

  // a, b in [0, n); gives a * b / R mod n. With m = (a b mod R) n^-1 mod R,
  // m n has the low word of a b, so (a b - m n) / R is the difference of the
  // high words, in (-n, n).
  std::uint64_t multiply(std::uint64_t a, std::uint64_t b) const {
    const Wide product = static_cast<Wide>(a) * b;
    const auto low = static_cast<std::uint64_t>(product);
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const std::uint64_t m = low * nInverse;
    const auto mnHigh = static_cast<std::uint64_t>((static_cast<Wide>(m) * n) >> 64);
    const std::uint64_t difference = high - mnHigh;
    return high < mnHigh ? difference + n : difference;
  }

  // a in [0, n); gives 2 a mod n (n < 2^63).
  std::uint64_t twice(std::uint64_t a) const {
    const std::uint64_t sum = a + a;
    return sum >= n ? sum - n : sum;
  }

  std::uint64_t n;
  std::uint64_t nInverse;
  std::uint64_t one;       // R mod n
  std::uint64_t minusOne;  // (n - 1) R mod n
};

int topBit(std::uint64_t d) {
  return 63 - std::countl_zero(d);
}

// x = base^d in Montgomery form; whether it or one of its next s - 1 squares
// says n is a strong probable prime to that base.
bool endsStrong(const Montgomery& m, std::uint64_t x, int s) {
  if (x == m.one || x == m.minusOne) return true;
  for (int r = 1; r < s; ++r) {
    x = m.multiply(x, x);
    if (x == m.minusOne) return true;
    if (x == m.one) return false;  // 1 without -1 before it: a root of 1 other than -1
  }
  return false;
}

// The test to base 2: 2^d by squarings from the top bit of d down, the
// multiplications by 2 as doublings.
bool isStrongToTwo(const Montgomery& m, std::uint64_t d, int s) {
  std::uint64_t x = m.twice(m.one);
  for (int bit = topBit(d) - 1; bit >= 0; --bit) {
    x = m.multiply(x, x);
    if ((d >> bit) & 1) x = m.twice(x);
  }
  return endsStrong(m, x, s);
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
  const Montgomery m(n);
  const int s = std::countr_zero(n - 1);
  const std::uint64_t d = (n - 1) >> s;
  // Most composites fail the first test: the others only run for those that
  // pass it.
  if (!isStrongToTwo(m, d, s)) return false;
  const int count = strongBaseCount(n);
  // bases[1..count-1] and their powers, one independent chain of products
  // each, which the processor overlaps.
  std::array<std::uint64_t, kMaxBases> base{};
  std::array<std::uint64_t, kMaxBases> x{};
  for (int i = 1; i < count; ++i) {
    base[static_cast<std::size_t>(i)] = kBases[static_cast<std::size_t>(i)] * m.one % n;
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

}  // namespace primi
