#include "engine/word_primality.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>

namespace primi {

namespace {

// The Jacobi symbol (a / n) for n odd and positive, a of either sign.
int jacobi(std::int64_t a, std::uint64_t n) {
  assert((n & 1) == 1);
  int result = 1;
  // (-1 / n) = -1 exactly when n = 3 mod 4.
  if (a < 0) {
    if (n % 4 == 3) result = -result;
  }
  std::uint64_t x =
      a < 0 ? (0 - static_cast<std::uint64_t>(a)) % n : static_cast<std::uint64_t>(a) % n;
  std::uint64_t y = n;
  while (x != 0) {
    const int twos = std::countr_zero(x);
    x >>= twos;
    // (2 / y) = -1 exactly when y = 3 or 5 mod 8.
    if ((twos & 1) != 0 && (y % 8 == 3 || y % 8 == 5)) result = -result;
    // Reciprocity: the sign turns when both are 3 mod 4.
    if (x % 4 == 3 && y % 4 == 3) result = -result;
    const std::uint64_t r = y % x;
    y = x;
    x = r;
  }
  return y == 1 ? result : 0;
}

bool isSquare(std::uint64_t n) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  // The rounded root is within one of the true one.
  while (static_cast<WideWord>(r) * r > n) --r;
  while (static_cast<WideWord>(r + 1) * (r + 1) <= n) ++r;
  return r * r == n;
}

// A number of the form v mod n for a small v of either sign.
std::uint64_t residueOf(std::int64_t v, std::uint64_t n) {
  const std::uint64_t magnitude =
      (v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v)) % n;
  return v < 0 && magnitude != 0 ? n - magnitude : magnitude;
}

// The odd primes up to 31; every n below 37^2 that none of them divides is
// prime.
constexpr std::array<std::uint64_t, 10> kTrialPrimes = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31};
constexpr std::uint64_t kTrialBound = 37 * 37;

}  // namespace

bool endsStrong(const WordModulus& m, std::uint64_t x, int s) {
  if (x == m.one() || x == m.minusOne()) return true;
  for (int r = 1; r < s; ++r) {
    x = m.multiply(x, x);
    if (x == m.minusOne()) return true;
    if (x == m.one()) return false;  // 1 without -1 before it: a root of 1 other than -1
  }
  return false;
}

// 2^d by squarings from the top bit of d down, the multiplications by 2 as
// doublings.
bool isStrongToTwo(const WordModulus& m) {
  const std::uint64_t n = m.n();
  assert((n & 1) == 1 && n >= 3);
  const int s = std::countr_zero(n - 1);
  const std::uint64_t d = (n - 1) >> s;
  std::uint64_t x = m.twice(m.one());
  for (int bit = 62 - std::countl_zero(d); bit >= 0; --bit) {
    x = m.multiply(x, x);
    if ((d >> bit) & 1) x = m.twice(x);
  }
  return endsStrong(m, x, s);
}

std::int64_t selfridgeD(std::uint64_t n) {
  assert((n & 1) == 1 && n > 1024 && n < ~std::uint64_t{0});
  std::int64_t d = 5;
  for (int tries = 0;; ++tries) {
    const int symbol = jacobi(d, n);
    if (symbol == -1) return d;
    // A common factor below n: n is composite.
    if (symbol == 0) return 0;
    // A square has no D of symbol -1; a few tries tell most numbers from one.
    if (tries == 4 && isSquare(n)) return 0;
    d = d > 0 ? -(d + 2) : -d + 2;
  }
}

// The binary ladder over d from its top bit, on U_k, V_k and Q^k: U_2k = U_k
// V_k, V_2k = V_k^2 - 2 Q^k, then for a bit 1 U_2k+1 = (P U_2k + V_2k) / 2 and
// V_2k+1 = (D U_2k + P V_2k) / 2, with P = 1. The three products of a doubling
// do not wait for each other.
bool isStrongLucasProbablePrime(const WordModulus& m) {
  const std::uint64_t n = m.n();
  const std::int64_t d = selfridgeD(n);
  if (d == 0) return false;
  const std::uint64_t dForm = m.toMontgomery(residueOf(d, n));
  const std::uint64_t qForm = m.toMontgomery(residueOf((1 - d) / 4, n));
  const int s = std::countr_zero(n + 1);
  const std::uint64_t k = (n + 1) >> s;
  std::uint64_t u = m.one();
  std::uint64_t v = m.one();
  std::uint64_t qk = qForm;
  for (int bit = 62 - std::countl_zero(k); bit >= 0; --bit) {
    const std::uint64_t uv = m.multiply(u, v);
    const std::uint64_t vv = m.multiply(v, v);
    const std::uint64_t twoQk = m.twice(qk);
    qk = m.multiply(qk, qk);
    u = uv;
    v = m.subtract(vv, twoQk);
    if ((k >> bit) & 1) {
      const std::uint64_t du = m.multiply(dForm, u);
      u = m.half(m.add(u, v));
      v = m.half(m.add(du, v));
      qk = m.multiply(qk, qForm);
    }
  }
  if (u == 0 || v == 0) return true;
  for (int r = 1; r < s; ++r) {
    v = m.subtract(m.multiply(v, v), m.twice(qk));
    if (v == 0) return true;
    qk = m.multiply(qk, qk);
  }
  return false;
}

bool isPrimeWord(std::uint64_t n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  for (const std::uint64_t p : kTrialPrimes) {
    if (n % p == 0) return n == p;
  }
  if (n < kTrialBound) return true;
  const WordModulus m(n);
  return isStrongToTwo(m) && isStrongLucasProbablePrime(m);
}

}  // namespace primi
