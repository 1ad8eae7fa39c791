// Montgomery arithmetic modulo one odd word n (3 <= n < 2^64), with R = 2^64:
// a number a is held as a R mod n, in [0, n). The small search's strong tests
// and the proof of primality below 2^64 use it.
#pragma once

#include <cassert>
#include <cstdint>

namespace primi {

// The product of two words, and every sum below 2^128, for every form.
__extension__ typedef unsigned __int128 WideWord;

// x^-1 mod 2^64 for an odd x, by Newton's iteration: (3 x) XOR 2 is the
// inverse to 5 bits, and each step doubles the bits that are right (10, 20,
// 40, 80).
constexpr std::uint64_t inverseModWord(std::uint64_t x) {
  assert((x & 1) == 1);
  std::uint64_t inverse = (3 * x) ^ 2;
  for (int step = 0; step < 4; ++step) inverse *= 2 - x * inverse;
  return inverse;
}

// (high 2^64 + low) mod divisor, for high < divisor: the quotient fits a word,
// so one division instruction gives it, where the remainder of a 128-bit
// number would call the library's long division.
inline std::uint64_t remainderWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
  assert(high < divisor);
#if defined(__x86_64__) && defined(__GNUC__)
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor) : "cc");
  return remainder;
#else
  return static_cast<std::uint64_t>(((static_cast<WideWord>(high) << 64) | low) % divisor);
#endif
}

class WordModulus {
 public:
  // n odd, n >= 3. One division for R mod n and one for R^2 mod n.
  explicit WordModulus(std::uint64_t n) : n_(n), inverse_(inverseModWord(n)), one_((0 - n) % n) {
    assert((n & 1) == 1 && n >= 3);
    const WideWord square = static_cast<WideWord>(one_) * one_;
    rSquared_ = remainderWide(static_cast<std::uint64_t>(square >> 64),
                              static_cast<std::uint64_t>(square), n);
  }

  std::uint64_t n() const { return n_; }
  // The Montgomery forms of 1 and of n - 1.
  std::uint64_t one() const { return one_; }
  std::uint64_t minusOne() const { return n_ - one_; }

  // a, b in [0, n); gives a b / R mod n. With m = (a b mod R) n^-1 mod R, m n
  // ends in the low word of a b, so (a b - m n) / R is the difference of the
  // high words, in (-n, n): one conditional addition of n. Not the scalar
  // form's one-word product: that one adds q n to stay below 2n unreduced
  // (the loose range), where the Lucas steps here need values below n.
  std::uint64_t multiply(std::uint64_t a, std::uint64_t b) const {
    assert(a < n_ && b < n_);
    const WideWord product = static_cast<WideWord>(a) * b;
    const auto low = static_cast<std::uint64_t>(product);
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const std::uint64_t m = low * inverse_;
    const auto mnHigh = static_cast<std::uint64_t>((static_cast<WideWord>(m) * n_) >> 64);
    const std::uint64_t difference = high - mnHigh;
    return high < mnHigh ? difference + n_ : difference;
  }

  // The Montgomery form of any a < 2^64.
  std::uint64_t toMontgomery(std::uint64_t a) const { return multiply(a % n_, rSquared_); }
  // Back from the Montgomery form: x / R mod n.
  std::uint64_t fromMontgomery(std::uint64_t x) const { return multiply(x, 1); }

  // a, b in [0, n): a + b, a - b and 2a mod n, for every n below 2^64.
  std::uint64_t add(std::uint64_t a, std::uint64_t b) const {
    assert(a < n_ && b < n_);
    return a >= n_ - b ? a - (n_ - b) : a + b;
  }
  std::uint64_t subtract(std::uint64_t a, std::uint64_t b) const {
    assert(a < n_ && b < n_);
    return a >= b ? a - b : a + (n_ - b);
  }
  std::uint64_t twice(std::uint64_t a) const { return add(a, a); }
  // a / 2 mod n: a when even, (a + n) / 2 when odd, without the carry of a + n.
  std::uint64_t half(std::uint64_t a) const {
    assert(a < n_);
    return (a >> 1) + ((n_ >> 1) + 1) * (a & 1);
  }

 private:
  std::uint64_t n_;
  std::uint64_t inverse_;  // n^-1 mod 2^64
  std::uint64_t one_;      // R mod n
  std::uint64_t rSquared_ = 0;
};

}  // namespace primi
