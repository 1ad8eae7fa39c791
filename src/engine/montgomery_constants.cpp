#include "engine/montgomery_constants.hpp"

#include <cassert>
#include <cstring>
#include <utility>

#include "engine/word_montgomery.hpp"

namespace primi {

Word negatedInverse(Word p0) {
  return Word{0} - inverseModWord(p0);
}

namespace {

// One step of the long division by pn: y[0..n] = x 2^b mod pn, for x[0..n-1]
// below pn and 1 <= b <= 64 (b = 64 when kWholeWord). u = x 2^b < pn 2^64 in
// n + 1 words is worked out as the product of the quotient word is taken
// away; its top two words give the quotient word, at most 2 too large.
template <bool kWholeWord>
inline void divisionStep(const std::uint64_t* x, int b, const NormalizedModulus& m, int n,
                         std::uint64_t* y) {
  const std::array<std::uint64_t, kMaxCandidateWords + 1>& pn = m.pn;
  const auto word = [&](int i) {
    if constexpr (kWholeWord) {
      return i > 0 ? x[i - 1] : std::uint64_t{0};
    } else {
      const std::uint64_t high = i < n ? x[i] << b : 0;
      const std::uint64_t low = i > 0 ? x[i - 1] >> (64 - b) : 0;
      return high | low;
    }
  };
  const std::uint64_t uTop = word(n);
  const std::uint64_t q = uTop < pn[n - 1] ? m.top.quotient(uTop, word(n - 1)) : ~std::uint64_t{0};
  std::uint64_t carry = 0;
  std::uint64_t borrow = 0;
  for (int i = 0; i <= n; ++i) {
    const std::uint64_t ui = word(i);
    const WideWord product = static_cast<WideWord>(q) * pn[i] + carry;
    carry = static_cast<std::uint64_t>(product >> 64);
    const auto low = static_cast<std::uint64_t>(product);
    const std::uint64_t d = ui - low;
    const std::uint64_t b1 = ui < low ? 1 : 0;
    y[i] = d - borrow;
    borrow = b1 | (d < borrow ? 1 : 0);
  }
  // A borrow out of the top word: u is negative; add pn back until the carry
  // out of the top word cancels it.
  while (borrow != 0) {
    std::uint64_t c = 0;
    for (int i = 0; i <= n; ++i) {
      const WideWord sum = static_cast<WideWord>(y[i]) + pn[i] + c;
      y[i] = static_cast<std::uint64_t>(sum);
      c = static_cast<std::uint64_t>(sum >> 64);
    }
    borrow = c == 0 ? 1 : 0;
  }
  assert(y[n] == 0);
}

}  // namespace

// 2^e = q p + r gives 2^(e + sh) = q pn + r 2^sh. The steps go from one
// buffer to the other, without a copy between them: the part of a word first,
// then whole words.
void powerOfTwoMod(int n, int e, const NormalizedModulus& m, PowerOfTwoWords& r) {
  assert(n >= 1 && n <= kMaxCandidateWords && (m.pn[n - 1] >> 63) == 1);
  // What the compiler cannot see for itself, and warns of the words
  // n - 1 and n otherwise.
  if (n < 1 || n > kMaxCandidateWords) __builtin_unreachable();
  const int sh = m.sh;
  std::array<std::uint64_t, kMaxCandidateWords + 1> other;
  std::uint64_t* x = r.data();
  std::uint64_t* y = other.data();
  // 2^k < pn for k <= 64 n - 1: pn >= 2^(64 n - 1) and pn is not a power of 2.
  int left = e + sh;
  const int k = left < 64 * n - 1 ? left : 64 * n - 1;
  std::memset(x, 0, sizeof(std::uint64_t) * static_cast<std::size_t>(n));
  x[k >> 6] = std::uint64_t{1} << (k & 63);
  left -= k;
  if (left % 64 != 0) {
    divisionStep<false>(x, left % 64, m, n, y);
    std::swap(x, y);
  }
  for (int words = left / 64; words > 0; --words) {
    divisionStep<true>(x, 64, m, n, y);
    std::swap(x, y);
  }
  // Back from pn to p.
  for (int i = 0; i < n; ++i) {
    r[static_cast<std::size_t>(i)] =
        sh == 0 ? x[i] : (x[i] >> sh) | (i + 1 < n ? x[i + 1] << (64 - sh) : 0);
  }
}

void montgomeryResiduesOfWords(const Word* p, int n, int w, Word* r, Word* r2) {
  const NormalizedModulus m(p, n);
  PowerOfTwoWords x;
  powerOfTwoMod(n, 64 * w, m, x);
  for (int i = 0; i < w; ++i) r[i] = i < n ? x[static_cast<std::size_t>(i)] : 0;
  powerOfTwoMod(n, 128 * w, m, x);
  for (int i = 0; i < w; ++i) r2[i] = i < n ? x[static_cast<std::size_t>(i)] : 0;
}

}  // namespace primi
