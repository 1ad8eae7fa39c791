#include "engine/witness_vector.hpp"

#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "engine/montgomery_constants.hpp"

#include "engine/vector_arch.hpp"
#include "engine/vector_kernel_table.hpp"

namespace primi {

namespace {

// p shifted up to a top bit of 1 (pn = p 2^sh, pn[n] = 0), with the
// reciprocal of its top word. The arrays here are written as far as they are
// read, no further: clearing them whole cost more than the division steps.
struct NormalizedModulus {
  NormalizedModulus(const std::uint64_t* p, int n)
      : sh(std::countl_zero(p[n - 1])), top(normalizedTop(p, n, sh)) {
    for (int i = n - 1; i >= 0; --i) {
      pn[i] = p[i] << sh;
      if (sh > 0 && i > 0) pn[i] |= p[i - 1] >> (64 - sh);
    }
    pn[n] = 0;
  }
  static std::uint64_t normalizedTop(const std::uint64_t* p, int n, int sh) {
    return sh == 0 || n == 1 ? p[n - 1] << sh : (p[n - 1] << sh) | (p[n - 2] >> (64 - sh));
  }

  int sh;
  WordReciprocal top;
  std::array<std::uint64_t, kMaxCandidateWords + 1> pn;
};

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

// r[0..n-1] = 2^e mod p, for m made of p[0..n-1] odd with p[n-1] != 0, p >= 3;
// r[n..] is not written. Long division of 2^e by pn, one 64-bit quotient word
// per step, each from the reciprocal of pn's top word: 2^e = q p + r gives
// 2^(e + sh) = q pn + r 2^sh. The steps go from one buffer to the other,
// without a copy between them: the part of a word first, then whole words.
void powerOfTwoMod(int n, int e, const NormalizedModulus& m,
                   std::array<std::uint64_t, kMaxCandidateWords + 1>& r) {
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

// The 52-bit limbs limb[0..L-1] of the words w[0..n-1], with w < 2^(52 L),
// and zeros above. The zeros go in plain stores: a fill of the whole array
// before the limbs took as long as the limbs of a one-word candidate.
void toLimbs52(const std::uint64_t* w, int n, int limbs,
               std::array<std::uint64_t, kMaxVectorLimbs>& limb) {
  assert(limbs >= 1 && limbs <= kMaxVectorLimbs);
  for (int j = 0; j < limbs; ++j) {
    const int bit = 52 * j;
    const int word = bit >> 6;
    const int shift = bit & 63;
    std::uint64_t v = word < n ? w[word] >> shift : 0;
    if (shift > 12 && word + 1 < n) v |= w[word + 1] << (64 - shift);
    limb[static_cast<std::size_t>(j)] = v & kLimbMask52;
  }
  for (int j = limbs; j < kMaxVectorLimbs; ++j) limb[static_cast<std::size_t>(j)] = 0;
}

}  // namespace

void prepareVectorCandidate(const BinaryCandidate& c, VectorCandidate& v) {
  const int n = c.words;
  assert(n >= 1 && n <= kMaxCandidateWords && c.p[n - 1] != 0 && (c.p[0] & 1) == 1);
  assert(c.dBits >= 1 && c.s >= 1);
  const int bits = 64 * n - std::countl_zero(c.p[n - 1]);
  v.limbs = (bits + 2 + 51) / 52;
  assert(v.limbs <= kMaxVectorLimbs);
  v.dBits = c.dBits;
  v.s = c.s;
  v.d = c.d;
  toLimbs52(c.p.data(), n, v.limbs, v.p);

  // -p^-1 mod 2^52 is -p^-1 mod 2^64 cut to 52 bits.
  v.pInverse = (0 - inverseModWord(c.p[0])) & kLimbMask52;

  std::array<std::uint64_t, kMaxCandidateWords + 1> r;
  if (n == 1) {
    // p < 2^64, so L <= 2 and R <= 2^104: R mod p by one division (2^104 =
    // 2^40 2^64 with 2^40 below p, which has more than 50 bits when L = 2),
    // and R^2 mod p from its square, below p^2: one division each.
    const std::uint64_t p = c.p[0];
    const std::uint64_t one =
        v.limbs == 1 ? (std::uint64_t{1} << 52) % p : remainderWide(std::uint64_t{1} << 40, 0, p);
    r[0] = one;
    toLimbs52(r.data(), 1, v.limbs, v.one);
    const WideWord square = static_cast<WideWord>(one) * one;
    r[0] = remainderWide(static_cast<std::uint64_t>(square >> 64),
                         static_cast<std::uint64_t>(square), p);
    toLimbs52(r.data(), 1, v.limbs, v.rSquared);
    return;
  }
  const NormalizedModulus m(c.p.data(), n);
  powerOfTwoMod(n, 52 * v.limbs, m, r);
  toLimbs52(r.data(), n, v.limbs, v.one);
  powerOfTwoMod(n, 104 * v.limbs, m, r);
  toLimbs52(r.data(), n, v.limbs, v.rSquared);
}

namespace vector_kernels {

namespace {

// Whether the base a is a multiple of the candidate: possible only where p
// has one limb, and only for a base not below it (a >= 2), so that most
// bases take no division.
bool baseIsMultiple(const VectorCandidate& c, std::uint64_t a) {
  return c.limbs == 1 && a >= c.p[0] && a % c.p[0] == 0;
}

}  // namespace

const KernelTable& ifmaKernels() {
#if PRIMI_HAS_IFMA_PATH
  static constexpr KernelTable kTable =
      tableOf<IfmaLanes>(std::make_integer_sequence<int, kMaxVectorLimbs>{});
#else
  static constexpr KernelTable kTable{};
#endif
  return kTable;
}

namespace {

// The bases a[0..count-1] of one call of the same-candidate form padded to
// whole vectors: the unused bases of the last vector repeat the first. Returns
// the number of vectors.
int padBases(const std::uint64_t* a, int count, std::uint64_t (&bases)[kMaxVectorBases]) {
  assert(count >= 1 && count <= kMaxVectorBases);
  for (int i = 0; i < kMaxVectorBases; ++i) {
    bases[i] = i < count ? a[i] : a[0];
    assert(bases[i] >= 2 && bases[i] <= kLimbMask52);
  }
  return (count + 7) / 8;
}

}  // namespace

std::uint32_t sameCandidate(const KernelTable& kernels, const VectorCandidate& c,
                            const std::uint64_t* a, int count) {
  alignas(64) std::uint64_t bases[kMaxVectorBases];
  assert(c.limbs >= 1 && c.limbs <= kMaxVectorLimbs);
  const int vectors = padBases(a, count, bases);
  std::uint32_t multiples = 0;
  for (int i = 0; i < count; ++i) {
    if (baseIsMultiple(c, a[i])) multiples |= std::uint32_t{1} << i;
  }
  const KernelRow& row = kernels[static_cast<std::size_t>(c.limbs - 1)];
  assert(row.same != nullptr);
  const std::uint32_t mask = row.same(c, bases, vectors);
  return (mask | multiples) & ((std::uint32_t{1} << count) - 1);
}

void sameCandidatePower(const KernelTable& kernels, const VectorCandidate& c,
                        const std::uint64_t* a, int count, VectorPower* power) {
  alignas(64) std::uint64_t bases[kMaxVectorBases];
  assert(c.limbs >= 1 && c.limbs <= kMaxVectorLimbs);
  const int vectors = padBases(a, count, bases);
  const KernelRow& row = kernels[static_cast<std::size_t>(c.limbs - 1)];
  assert(row.samePower != nullptr);
  VectorPower padded[kMaxVectorBases];
  row.samePower(c, bases, vectors, padded);
  for (int i = 0; i < count; ++i) power[i] = padded[i];
}

void groupedCandidates(const KernelTable& kernels, const VectorCandidate* const* c,
                       const std::uint64_t* const* a, int count, std::uint32_t* mask) {
  assert(count >= 1 && count <= kEngineLanes);
  constexpr int kPerCandidate = kMaxVectorBases / 8;
  std::uint32_t done = 0;
  for (int first = 0; first < count; ++first) {
    if ((done >> first & 1) != 0) continue;
    done |= std::uint32_t{1} << first;
    const int limbs = c[first]->limbs;
    int second = -1;
    if (limbs <= kMaxGroupedLimbs) {
      for (int i = first + 1; i < count && second < 0; ++i) {
        if ((done >> i & 1) == 0 && c[i]->limbs == limbs) second = i;
      }
    }
    if (second < 0) {
      mask[first] = sameCandidate(kernels, *c[first], a[first], kMaxVectorBases);
      continue;
    }
    done |= std::uint32_t{1} << second;
    const VectorCandidate* vec[kGroupedVectors];
    alignas(64) std::uint64_t bases[8 * kGroupedVectors];
    const int pair[2] = {first, second};
    std::uint32_t multiples[2] = {0, 0};
    for (int g = 0; g < 2; ++g) {
      const VectorCandidate& cand = *c[pair[g]];
      for (int v = 0; v < kPerCandidate; ++v) vec[g * kPerCandidate + v] = &cand;
      for (int j = 0; j < kMaxVectorBases; ++j) {
        const std::uint64_t base = a[pair[g]][j];
        assert(base >= 2 && base <= kLimbMask52);
        bases[g * kMaxVectorBases + j] = base;
        if (baseIsMultiple(cand, base)) multiples[g] |= std::uint32_t{1} << j;
      }
    }
    const KernelRow& row = kernels[static_cast<std::size_t>(limbs - 1)];
    assert(row.grouped != nullptr);
    const std::uint64_t got = row.grouped(vec, bases);
    constexpr std::uint64_t kAll = (std::uint64_t{1} << kMaxVectorBases) - 1;
    for (int g = 0; g < 2; ++g) {
      mask[pair[g]] =
          static_cast<std::uint32_t>(got >> (g * kMaxVectorBases) & kAll) | multiples[g];
    }
  }
}

namespace {

// The candidates c[0..count-1] and their bases a[0..count-1] by limb count:
// calls run(row, lane, bases, used, from) once for each limb count, with the
// lanes lane[0..used-1] of that count, the unused lanes repeating the first,
// and lane k from c[from[k]].
template <class Run>
void byLimbCount(const KernelTable& kernels, const VectorCandidate* const* c,
                 const std::uint64_t* a, int count, Run run) {
  assert(count >= 1 && count <= kEngineLanes);
  std::uint32_t done = 0;
  for (int first = 0; first < count; ++first) {
    if ((done >> first & 1) != 0) continue;
    const int limbs = c[first]->limbs;
    assert(limbs >= 1 && limbs <= kMaxVectorLimbs);
    const VectorCandidate* lane[kEngineLanes];
    alignas(64) std::uint64_t bases[kEngineLanes];
    for (int k = 0; k < kEngineLanes; ++k) {
      lane[k] = c[first];
      bases[k] = a[first];
    }
    int from[kEngineLanes];
    int used = 0;
    for (int i = first; i < count; ++i) {
      if (c[i]->limbs != limbs) continue;
      assert(a[i] >= 2 && a[i] <= kLimbMask52);
      from[used] = i;
      lane[used] = c[i];
      bases[used] = a[i];
      ++used;
      done |= std::uint32_t{1} << i;
    }
    run(kernels[static_cast<std::size_t>(limbs - 1)], lane, bases, used, from);
  }
}

}  // namespace

std::uint32_t eachCandidate(const KernelTable& kernels, const VectorCandidate* const* c,
                            const std::uint64_t* a, int count) {
  std::uint32_t mask = 0;
  byLimbCount(kernels, c, a, count,
              [&](const KernelRow& row, const VectorCandidate* const* lane,
                  const std::uint64_t* bases, int used, const int* from) {
                assert(row.each != nullptr);
                const std::uint32_t got = row.each(lane, bases, used);
                for (int k = 0; k < used; ++k) {
                  const bool passes = (got >> k & 1) != 0 || baseIsMultiple(*lane[k], bases[k]);
                  if (passes) mask |= std::uint32_t{1} << from[k];
                }
              });
  return mask;
}

void eachCandidatePower(const KernelTable& kernels, const VectorCandidate* const* c,
                        const std::uint64_t* a, int count, VectorPower* power) {
  byLimbCount(kernels, c, a, count,
              [&](const KernelRow& row, const VectorCandidate* const* lane,
                  const std::uint64_t* bases, int used, const int* from) {
                assert(row.eachPower != nullptr);
                VectorPower lanePower[kEngineLanes];
                row.eachPower(lane, bases, used, lanePower);
                for (int k = 0; k < used; ++k) power[from[k]] = lanePower[k];
              });
}

}  // namespace vector_kernels

std::uint32_t vectorPassMask(const VectorCandidate& c, const std::uint64_t* a, int count) {
  return vector_kernels::sameCandidate(vector_kernels::ifmaKernels(), c, a, count);
}

std::uint32_t vectorAllPassEach(const VectorCandidate* const* c, const std::uint64_t* const* a,
                                int count) {
  std::uint32_t mask[kEngineLanes];
  vector_kernels::groupedCandidates(vector_kernels::ifmaKernels(), c, a, count, mask);
  constexpr std::uint32_t kAll = (std::uint32_t{1} << kMaxVectorBases) - 1;
  std::uint32_t passed = 0;
  for (int i = 0; i < count; ++i) {
    if (mask[i] == kAll) passed |= std::uint32_t{1} << i;
  }
  return passed;
}

void vectorPowerSame(const VectorCandidate& c, const std::uint64_t* a, int count,
                     VectorPower* power) {
  assert(power != nullptr);
  vector_kernels::sameCandidatePower(vector_kernels::ifmaKernels(), c, a, count, power);
}

std::uint32_t vectorPassEach(const VectorCandidate* const* c, const std::uint64_t* a, int count) {
  return vector_kernels::eachCandidate(vector_kernels::ifmaKernels(), c, a, count);
}

void vectorPowerEach(const VectorCandidate* const* c, const std::uint64_t* a, int count,
                     VectorPower* power) {
  assert(power != nullptr);
  vector_kernels::eachCandidatePower(vector_kernels::ifmaKernels(), c, a, count, power);
}

}  // namespace primi
