// GMP as the fuzz targets' oracle: an owned mpz_t, numbers from 64-bit
// words, and the strong test the witness engine is held to.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <cstdint>

namespace primi::fuzz {

class Z {
 public:
  Z() { mpz_init(v_); }
  ~Z() { mpz_clear(v_); }
  Z(const Z&) = delete;
  Z& operator=(const Z&) = delete;
  operator mpz_ptr() { return v_; }
  mpz_ptr get() { return v_; }

 private:
  mpz_t v_;
};

// z = words[0..count-1], least significant first.
inline void fromWords(mpz_ptr z, const std::uint64_t* words, int count) {
  mpz_import(z, static_cast<std::size_t>(count), -1, sizeof(std::uint64_t), 0, 0, words);
}

// The strong test of p to the base a, with a multiple of p passing.
inline bool strongTest(mpz_ptr p, std::uint64_t a) {
  Z base, x, pLess1, d;
  mpz_set_ui(base, a);
  mpz_mod(x, base, p);
  if (mpz_sgn(x.get()) == 0) return true;
  mpz_sub_ui(pLess1, p, 1);
  const auto s = mpz_scan1(pLess1, 0);
  mpz_fdiv_q_2exp(d, pLess1, s);
  mpz_powm(x, base, d, p);
  if (mpz_cmp_ui(x.get(), 1) == 0 || mpz_cmp(x, pLess1) == 0) return true;
  for (unsigned long r = 1; r < s; ++r) {
    mpz_powm_ui(x, x, 2, p);
    if (mpz_cmp(x, pLess1) == 0) return true;
  }
  return false;
}

}  // namespace primi::fuzz
