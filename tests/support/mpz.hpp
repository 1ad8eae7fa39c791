// GMP as the independent oracle: an mpz_t that clears itself, numbers from
// words, and the strong test every witness test of the program is held to.
#pragma once

#include <gmp.h>

#include <climits>
#include <cstdint>
#include <string>

namespace primi::testing {

// Words go to GMP as unsigned long.
static_assert(sizeof(unsigned long) * CHAR_BIT == 64);

class Mpz {
 public:
  Mpz() { mpz_init(value_); }
  explicit Mpz(const char* decimal) { mpz_init_set_str(value_, decimal, 10); }
  explicit Mpz(const std::string& decimal) : Mpz(decimal.c_str()) {}
  Mpz(const Mpz& other) { mpz_init_set(value_, other.value_); }
  Mpz& operator=(const Mpz& other) {
    mpz_set(value_, other.value_);
    return *this;
  }
  ~Mpz() { mpz_clear(value_); }

  mpz_ptr get() { return value_; }
  mpz_srcptr get() const { return value_; }
  operator mpz_ptr() { return value_; }
  operator mpz_srcptr() const { return value_; }

  std::string text() const;  // decimal

 private:
  mpz_t value_;
};

Mpz fromWord(std::uint64_t value);

// The value of x[0..n-1], least significant word first.
Mpz wordsValue(const std::uint64_t* x, int n);

// The strong test of p (odd, p > 2) to the base a >= 0 with p - 1 = 2^s d, d
// odd: passed when a is a multiple of p, when a^d = 1 or p - 1 (mod p), or
// when one of the s - 1 squarings that follow gives p - 1. The s-th square,
// a^(p - 1), is never p - 1: that needs 2^(s + 1) to divide q - 1 for every
// prime factor q of p, hence p = 1 (mod 2^(s + 1)), against d odd.
// The split of p - 1 is made once, and the temporaries live as long as the
// test, so that a benchmark of GMP's side measures the powers alone.
class GmpStrongTest {
 public:
  explicit GmpStrongTest(mpz_srcptr p);
  bool passes(mpz_srcptr a);

  mp_bitcnt_t s() const { return s_; }

 private:
  Mpz p_, pLess1_, d_, x_;
  mp_bitcnt_t s_;
};

// The same, for one test.
bool strongTestByGmp(mpz_srcptr p, mpz_srcptr a);

}  // namespace primi::testing
