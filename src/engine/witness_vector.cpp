#include "engine/witness_vector.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "engine/montgomery_constants.hpp"

#include "engine/lanes_by_limbs.hpp"
#include "engine/vector_arch.hpp"
#include "engine/vector_kernel_table.hpp"

namespace primi {

namespace {

// The 52-bit limbs limb[0..L-1] of the words w[0..n-1], with w < 2^(52 L),
// and zeros above. The zeros go in plain stores: a fill of the whole array
// before the limbs took as long as the limbs of a one-word candidate.
void toLimbs52(const std::uint64_t* w, int n, int limbs,
               std::array<std::uint64_t, kMaxVectorLimbs>& limb) {
  assert(limbs >= 1 && limbs <= kMaxVectorLimbs);
  for (int j = 0; j < limbs; ++j) {
    const int bit = kLimbBits * j;
    const int word = bit >> 6;
    const int shift = bit & 63;
    std::uint64_t v = word < n ? w[word] >> shift : 0;
    if (shift > 64 - kLimbBits && word + 1 < n) v |= w[word + 1] << (64 - shift);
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
  v.limbs = (bits + 2 + kLimbBits - 1) / kLimbBits;
  assert(v.limbs <= kMaxVectorLimbs);
  v.dBits = c.dBits;
  v.s = c.s;

  // -p^-1 mod 2^52 is -p^-1 mod 2^64 cut to 52 bits.
  v.pInverse = (0 - inverseModWord(c.p[0])) & kLimbMask52;

  if (n == 1) {
    // p < 2^64, so L <= 2 and R <= 2^104: R mod p by one division (2^104 =
    // 2^40 2^64 with 2^40 below p, which has more than 50 bits when L = 2),
    // and R^2 mod p from its square, below p^2: one division each.
    const std::uint64_t p = c.p[0];
    const std::uint64_t one = v.limbs == 1 ? (std::uint64_t{1} << kLimbBits) % p
                                           : remainderWide(std::uint64_t{1} << 40, 0, p);
    const WideWord square = static_cast<WideWord>(one) * one;
    const std::uint64_t rSquared = remainderWide(static_cast<std::uint64_t>(square >> 64),
                                                 static_cast<std::uint64_t>(square), p);
    toLimbs52(&p, 1, v.limbs, v.p);
    toLimbs52(&one, 1, v.limbs, v.one);
    toLimbs52(&rSquared, 1, v.limbs, v.rSquared);
    // d from its one word: a copy of the whole array would read the words
    // just written in loads wider than their stores, which wait for them.
    std::array<std::uint64_t, kMaxCandidateWords> d{};
    d[0] = c.d[0];
    v.d = d;
    return;
  }
  v.d = c.d;
  toLimbs52(c.p.data(), n, v.limbs, v.p);
  if (v.limbs <= kMaxResidueLimbs) {
    PowerOfTwoWords r;
    const NormalizedModulus m(c.p.data(), n);
    powerOfTwoMod(n, kLimbBits * v.limbs, m, r);
    toLimbs52(r.data(), n, v.limbs, v.one);
    powerOfTwoMod(n, 2 * kLimbBits * v.limbs, m, r);
    toLimbs52(r.data(), n, v.limbs, v.rSquared);
  } else {
    // The kernels work out R mod p from p. Zeros by copies, which the
    // compiler makes plain stores: it makes a fill of an array a string
    // store, whose start took as long as the rest of the set-up.
    static constexpr std::array<std::uint64_t, kMaxVectorLimbs> kNoLimbs{};
    std::memcpy(v.one.data(), kNoLimbs.data(), sizeof kNoLimbs);
    std::memcpy(v.rSquared.data(), kNoLimbs.data(), sizeof kNoLimbs);
  }
}

namespace vector_kernels {

namespace {

// Whether the base a is a multiple of the candidate: possible only where p
// has one limb, and only for a base not below it (a >= 2), so that most
// bases take no division.
bool baseIsMultiple(const VectorCandidate& c, std::uint64_t a) {
  return c.limbs == 1 && a >= c.p[0] && a % c.p[0] == 0;
}

// The mask `passed` of the bases a[0..] (bit i for a[i], within `all`) with
// the bases that are multiples of c added. A multiple gives a^d = 0, a failed
// test, so only the failed bases are looked at: the candidates that reach the
// same-candidate forms are nearly all primes, whose bases all pass, and a
// look at every base took a division and a branch that goes either way for
// the bases above a candidate of 13 or 14 digits.
std::uint32_t withMultiples(const VectorCandidate& c, const std::uint64_t* a, std::uint32_t passed,
                            std::uint32_t all) {
  if (c.limbs != 1) return passed;
  for (std::uint32_t failed = ~passed & all; failed != 0; failed &= failed - 1) {
    const int i = std::countr_zero(failed);
    if (baseIsMultiple(c, a[i])) passed |= std::uint32_t{1} << i;
  }
  return passed;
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

int padBases(const std::uint64_t* a, int count, std::uint64_t (&bases)[kMaxVectorBases]) {
  assert(count >= 1 && count <= kMaxVectorBases);
  for (int i = 0; i < kMaxVectorBases; ++i) {
    bases[i] = i < count ? a[i] : a[0];
    assert(bases[i] >= 2 && bases[i] < kVectorBaseBound);
  }
  return (count + 7) / 8;
}

std::uint32_t sameCandidate(const KernelTable& kernels, const VectorCandidate& c,
                            const std::uint64_t* a, int count) {
  alignas(64) std::uint64_t bases[kMaxVectorBases];
  assert(c.limbs >= 1 && c.limbs <= kMaxVectorLimbs);
  const int vectors = padBases(a, count, bases);
  const KernelRow& row = kernels[static_cast<std::size_t>(c.limbs - 1)];
  assert(row.same != nullptr);
  const std::uint32_t all = (std::uint32_t{1} << count) - 1;
  return withMultiples(c, a, row.same(c, bases, vectors) & all, all);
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
    for (int g = 0; g < 2; ++g) {
      const VectorCandidate& cand = *c[pair[g]];
      for (int v = 0; v < kPerCandidate; ++v) vec[g * kPerCandidate + v] = &cand;
      for (int j = 0; j < kMaxVectorBases; ++j) {
        assert(a[pair[g]][j] >= 2 && a[pair[g]][j] < kVectorBaseBound);
        bases[g * kMaxVectorBases + j] = a[pair[g]][j];
      }
    }
    const KernelRow& row = kernels[static_cast<std::size_t>(limbs - 1)];
    assert(row.grouped != nullptr);
    const std::uint64_t got = row.grouped(vec, bases);
    constexpr std::uint64_t kAll = (std::uint64_t{1} << kMaxVectorBases) - 1;
    for (int g = 0; g < 2; ++g) {
      mask[pair[g]] = withMultiples(*c[pair[g]], a[pair[g]],
                                    static_cast<std::uint32_t>(got >> (g * kMaxVectorBases) & kAll),
                                    static_cast<std::uint32_t>(kAll));
    }
  }
}

std::uint32_t provenCandidates(const KernelTable& kernels, const VectorCandidate* const* c,
                               int count) {
  assert(count >= 1 && count <= kEngineLanes);
  // Every vector the same eight bases: the proof's seven, and its first again.
  alignas(64) static constexpr std::array<std::uint64_t, 8 * kGroupedVectors> kBases = [] {
    std::array<std::uint64_t, 8 * kGroupedVectors> bases{};
    for (std::size_t i = 0; i < bases.size(); ++i) bases[i] = kWordProofBases[i % 8 % 7];
    return bases;
  }();
  std::uint32_t proven = 0;
  // Up to kGroupedVectors candidates of one limb count, one to a vector; the
  // vectors left over repeat the first.
  lanesByLimbs(c, static_cast<const int*>(nullptr), count,
               [&](int limbs, const VectorCandidate* const* lane, const int* /*values*/, int used,
                   const int* from) {
                 assert(limbs >= 1 && limbs <= kMaxGroupedLimbs);
                 const KernelRow& row = kernels[static_cast<std::size_t>(limbs - 1)];
                 assert(row.grouped != nullptr);
                 for (int first = 0; first < used; first += kGroupedVectors) {
                   const int n = std::min(kGroupedVectors, used - first);
                   const VectorCandidate* vec[kGroupedVectors];
                   for (int v = 0; v < kGroupedVectors; ++v) {
                     vec[v] = lane[first + (v < n ? v : 0)];
                     assert(vec[v]->p[1] != 0 || vec[v]->p[0] >= kWordProofLeast);
                   }
                   const std::uint64_t got = row.grouped(vec, kBases.data());
                   for (int k = 0; k < n; ++k) {
                     if ((got >> (8 * k) & 0xFF) == 0xFF) {
                       proven |= std::uint32_t{1} << from[first + k];
                     }
                   }
                 }
               });
  return proven;
}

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

std::uint32_t vectorProveEach(const VectorCandidate* const* c, int count) {
  return vector_kernels::provenCandidates(vector_kernels::ifmaKernels(), c, count);
}

std::uint32_t vectorPassEach(const VectorCandidate* const* c, const std::uint64_t* a, int count) {
  return vector_kernels::eachCandidate(vector_kernels::ifmaKernels(), c, a, count);
}

}  // namespace primi
