#include "support/mpz.hpp"

namespace primi::testing {

std::string Mpz::text() const {
  std::string out(mpz_sizeinbase(value_, 10) + 2, '\0');
  mpz_get_str(out.data(), 10, value_);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

Mpz fromWord(std::uint64_t value) {
  Mpz n;
  mpz_set_ui(n.get(), static_cast<unsigned long>(value));
  return n;
}

Mpz wordsValue(const std::uint64_t* x, int n) {
  Mpz value;
  mpz_import(value.get(), static_cast<std::size_t>(n), -1, sizeof(std::uint64_t), 0, 0, x);
  return value;
}

GmpStrongTest::GmpStrongTest(mpz_srcptr p) {
  mpz_set(p_.get(), p);
  mpz_sub_ui(pLess1_.get(), p, 1);
  s_ = mpz_scan1(pLess1_.get(), 0);
  mpz_fdiv_q_2exp(d_.get(), pLess1_.get(), s_);
}

bool GmpStrongTest::passes(mpz_srcptr a) {
  if (mpz_divisible_p(a, p_.get())) return true;
  mpz_powm(x_.get(), a, d_.get(), p_.get());
  if (mpz_cmp_ui(x_.get(), 1) == 0 || mpz_cmp(x_.get(), pLess1_.get()) == 0) return true;
  for (mp_bitcnt_t r = 1; r < s_; ++r) {
    mpz_mul(x_.get(), x_.get(), x_.get());
    mpz_mod(x_.get(), x_.get(), p_.get());
    if (mpz_cmp(x_.get(), pLess1_.get()) == 0) return true;
  }
  return false;
}

bool strongTestByGmp(mpz_srcptr p, mpz_srcptr a) {
  GmpStrongTest test(p);
  return test.passes(a);
}

}  // namespace primi::testing
