#include "support/gmp_words.hpp"

#include <cassert>

namespace primi::testing {

void mpzToWords(mpz_srcptr value, int n, std::uint64_t* x) {
  assert(mpz_sgn(value) >= 0 && mpz_sizeinbase(value, 2) <= static_cast<std::size_t>(64 * n));
  for (int i = 0; i < n; ++i) x[i] = 0;
  std::size_t written = 0;
  mpz_export(x, &written, -1, sizeof(std::uint64_t), 0, 0, value);
  assert(written <= static_cast<std::size_t>(n));
}

BinaryCandidate binaryCandidateOf(const Mpz& p) {
  BinaryCandidate c;
  c.words = static_cast<int>((mpz_sizeinbase(p.get(), 2) + 63) / 64);
  assert(c.words >= 1 && c.words <= kMaxCandidateWords);
  mpzToWords(p.get(), c.words, c.p.data());
  completeBinaryCandidate(c);
  return c;
}

Mpz randomOfBits(std::mt19937_64& engine, int bits) {
  assert(bits >= 1);
  Mpz value;
  for (int done = 0; done < bits; done += 32) {
    mpz_mul_2exp(value.get(), value.get(), 32);
    mpz_add_ui(value.get(), value.get(), static_cast<unsigned long>(engine() & 0xffffffffu));
  }
  const int extra = (bits + 31) / 32 * 32 - bits;
  mpz_fdiv_q_2exp(value.get(), value.get(), static_cast<unsigned long>(extra));
  mpz_setbit(value.get(), static_cast<unsigned long>(bits - 1));
  return value;
}

}  // namespace primi::testing
