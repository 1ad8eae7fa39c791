// The constants of Montgomery arithmetic modulo an odd p of N words, with
// R = 2^(64 N): -p^-1 mod 2^64, R mod p and R^2 mod p, computed by the
// program's own arithmetic.
#pragma once

#include <array>

#include "engine/montgomery.hpp"
#include "engine/witness_engine.hpp"
#include "engine/word_montgomery.hpp"

namespace primi {

// -p0^-1 mod 2^64 for an odd p0, by Newton's iteration.
Word negatedInverse(Word p0);

// Division of two words by one normalized word d (its top bit set), by the
// product with its reciprocal floor((2^128 - 1) / d) - 2^64 in place of a
// division instruction: N. Moller and T. Granlund, "Improved division by
// invariant integers", IEEE Trans. Computers 60 (2011), 165-175, algorithm 4.
// The reciprocal takes one division; each quotient then takes two products.
class WordReciprocal {
 public:
  explicit WordReciprocal(Word d) : d_(d) {
    assert((d >> 63) == 1);
    // floor((2^128 - 1) / d) - 2^64 = floor(((2^64 - 1 - d) 2^64 + 2^64 - 1) / d),
    // whose high word ~d is below d.
    const WideWord n = (static_cast<WideWord>(~d) << 64) | ~Word{0};
    inverse_ = quotientWide(n, d);
  }

  Word divisor() const { return d_; }

  // floor((u1 2^64 + u0) / d) for u1 < d.
  Word quotient(Word u1, Word u0) const {
    assert(u1 < d_);
    WideWord q = static_cast<WideWord>(inverse_) * u1;
    q += (static_cast<WideWord>(u1) << 64) | u0;
    Word q1 = static_cast<Word>(q >> 64) + 1;
    const auto q0 = static_cast<Word>(q);
    Word r = u0 - q1 * d_;
    if (r > q0) {
      --q1;
      r += d_;
    }
    if (r >= d_) ++q1;
    return q1;
  }

 private:
  // n / d for a quotient below 2^64.
  static Word quotientWide(WideWord n, Word d) {
#if defined(__x86_64__) && defined(__GNUC__)
    Word q = 0;
    Word r = 0;
    asm("divq %4"
        : "=a"(q), "=d"(r)
        : "a"(static_cast<Word>(n)), "d"(static_cast<Word>(n >> 64)), "rm"(d)
        : "cc");
    return q;
#else
    return static_cast<Word>(n / d);
#endif
  }

  Word d_;
  Word inverse_;
};

// p[0..n-1] shifted up to a top bit of 1 (pn = p 2^sh, pn[n] = 0), with the
// reciprocal of its top word. The arrays here are written as far as they are
// read, no further: clearing them whole cost more than the division steps.
struct NormalizedModulus {
  NormalizedModulus(const Word* p, int n)
      : sh(__builtin_clzll(p[n - 1])), top(normalizedTop(p, n, sh)) {
    for (int i = n - 1; i >= 0; --i) {
      pn[i] = p[i] << sh;
      if (sh > 0 && i > 0) pn[i] |= p[i - 1] >> (64 - sh);
    }
    pn[n] = 0;
  }
  static Word normalizedTop(const Word* p, int n, int sh) {
    return sh == 0 || n == 1 ? p[n - 1] << sh : (p[n - 1] << sh) | (p[n - 2] >> (64 - sh));
  }

  int sh;
  WordReciprocal top;
  std::array<Word, kMaxCandidateWords + 1> pn;
};

using PowerOfTwoWords = std::array<Word, kMaxCandidateWords + 1>;

// r[0..n-1] = 2^e mod p, e >= 0, for m made of p[0..n-1] odd with
// p[n-1] != 0, p >= 3, 1 <= n <= kMaxCandidateWords; r[n] is scratch.
// Long division of 2^e by pn, one 64-bit quotient word per step, each from
// the reciprocal of pn's top word.
void powerOfTwoMod(int n, int e, const NormalizedModulus& m, PowerOfTwoWords& r);

// montgomeryResidues from two words on, the part not built in.
void montgomeryResiduesOfWords(const Word* p, int n, int w, Word* r, Word* r2);

// R mod p and R^2 mod p, R = 2^(64 w), each below p, in r[0..w-1] and
// r2[0..w-1], for p[0..n-1] odd, p >= 3, p[n-1] != 0, and w = n or, from two
// words on, w = n + 1 <= kMaxCandidateWords. One word: a division each. More
// words: powerOfTwoMod, one division for the reciprocal of them both.
inline void montgomeryResidues(const Word* p, int n, int w, Word* r, Word* r2) {
  assert((w == n || (n > 1 && w == n + 1)) && w <= kMaxCandidateWords);
  assert(p[n - 1] != 0 && (p[0] & 1) == 1);
  if (w == 1) {
    assert(p[0] >= 3);
    r[0] = (0 - p[0]) % p[0];
    const WideWord square = static_cast<WideWord>(r[0]) * r[0];
    r2[0] = remainderWide(static_cast<Word>(square >> 64), static_cast<Word>(square), p[0]);
  } else {
    montgomeryResiduesOfWords(p, n, w, r, r2);
  }
}

}  // namespace primi
