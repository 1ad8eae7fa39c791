// The vector witness tests against GMP: a^d mod p and the strong test's
// verdict for every limb count 1 to 17 of both forms, on the lanes of this
// processor's vector unit where it has IFMA and on the portable lanes
// everywhere (the same kernels, lane for lane).
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/vector_kernel_table.hpp"
#include "engine/witness_vector.hpp"
#include "platform/cpu_features.hpp"
#include "support/gmp_limbs.hpp"
#include "support/machine_forms.hpp"
#include "support/search_oracle.hpp"

namespace primi {
namespace {

using testing::Lanes;
using testing::LimbRandom;
using testing::Mpz;
using testing::witnessPasses;

const vector_kernels::KernelTable& kernelsOf(Lanes lanes) {
  return lanes == Lanes::kIfma ? vector_kernels::ifmaKernels() : vector_kernels::portableKernels();
}

const vector_kernels::KernelPartsTable& partsOf(Lanes lanes) {
  return lanes == Lanes::kIfma ? vector_kernels::ifmaKernelParts()
                               : vector_kernels::portableKernelParts();
}

// Both forms on one kind of lanes: the program's own entry points on the
// vector unit's lanes, the same front over the portable lanes' kernels.
struct Forms {
  Lanes lanes;

  std::uint32_t same(const VectorCandidate& c, const std::uint64_t* a, int count) const {
    if (lanes == Lanes::kIfma) return vectorPassMask(c, a, count);
    return vector_kernels::sameCandidate(kernelsOf(lanes), c, a, count);
  }
  void powerSame(const VectorCandidate& c, const std::uint64_t* a, int count,
                 VectorPower* power) const {
    if (lanes == Lanes::kIfma) {
      vectorPowerSame(c, a, count, power);
    } else {
      vector_kernels::sameCandidatePower(partsOf(lanes), c, a, count, power);
    }
  }
  std::uint32_t each(const VectorCandidate* const* c, const std::uint64_t* a, int count) const {
    if (lanes == Lanes::kIfma) return vectorPassEach(c, a, count);
    return vector_kernels::eachCandidate(kernelsOf(lanes), c, a, count);
  }
  void powerEach(const VectorCandidate* const* c, const std::uint64_t* a, int count,
                 VectorPower* power) const {
    if (lanes == Lanes::kIfma) {
      vectorPowerEach(c, a, count, power);
    } else {
      vector_kernels::eachCandidatePower(partsOf(lanes), c, a, count, power);
    }
  }
};

bool lanesAvailable(Lanes lanes) {
  return lanes == Lanes::kPortable || readCpuFeatures().avx512ifma;
}

// p (odd, >= 3) in 64-bit words with d and s: what the search hands over.
BinaryCandidate binaryCandidate(const Mpz& p) {
  BinaryCandidate c;
  std::size_t words = 0;
  mpz_export(c.p.data(), &words, -1, sizeof(std::uint64_t), 0, 0, p.get());
  c.words = static_cast<int>(words);
  Mpz d;
  mpz_sub_ui(d.get(), p.get(), 1);
  c.s = static_cast<int>(mpz_scan1(d.get(), 0));
  mpz_fdiv_q_2exp(d.get(), d.get(), static_cast<mp_bitcnt_t>(c.s));
  mpz_export(c.d.data(), &words, -1, sizeof(std::uint64_t), 0, 0, d.get());
  c.dBits = static_cast<int>(mpz_sizeinbase(d.get(), 2));
  return c;
}

VectorCandidate vectorCandidate(const Mpz& p) {
  VectorCandidate v;
  prepareVectorCandidate(binaryCandidate(p), v);
  return v;
}

Mpz fromLimbs52(const VectorPower& limbs, int count) {
  Mpz x;
  for (int j = count - 1; j >= 0; --j) {
    mpz_mul_2exp(x.get(), x.get(), 52);
    mpz_add_ui(x.get(), x.get(), static_cast<unsigned long>(limbs[static_cast<std::size_t>(j)]));
  }
  return x;
}

// The bit lengths of p with L limbs: bits + 2 <= 52 L, and more than 52 (L - 1).
int lowestBits(int limbs) {
  return std::max(2, 52 * (limbs - 1) - 1);
}
int highestBits(int limbs) {
  return 52 * limbs - 2;
}

Mpz randomBits(LimbRandom& random, int bits) {
  Mpz x;
  mpz_set_ui(x.get(), 1);
  for (int i = bits - 2; i >= 0; --i) {
    mpz_mul_2exp(x.get(), x.get(), 1);
    if (random.chance(50)) mpz_add_ui(x.get(), x.get(), 1);
  }
  return x;
}

int randomBitsFor(LimbRandom& random, int limbs) {
  const int low = lowestBits(limbs);
  return low +
         static_cast<int>(random.below(static_cast<std::uint64_t>(highestBits(limbs) - low + 1)));
}

Mpz randomOdd(LimbRandom& random, int limbs) {
  Mpz p = randomBits(random, std::max(2, randomBitsFor(random, limbs)));
  mpz_setbit(p.get(), 0);
  if (mpz_cmp_ui(p.get(), 3) < 0) mpz_set_ui(p.get(), 3);
  return p;
}

bool hasLimbs(const Mpz& p, int limbs) {
  const int bits = static_cast<int>(mpz_sizeinbase(p.get(), 2));
  return bits >= lowestBits(limbs) && bits <= highestBits(limbs) && mpz_cmp_ui(p.get(), 3) >= 0;
}

Mpz randomPrime(LimbRandom& random, int limbs) {
  for (;;) {
    Mpz p = randomBits(random, std::max(3, randomBitsFor(random, limbs)));
    mpz_nextprime(p.get(), p.get());
    if (hasLimbs(p, limbs)) return p;
  }
}

// A prime k 2^s + 1 with s near the top: long squaring phases.
Mpz primeWithLargeS(LimbRandom& random, int limbs) {
  const int bits = highestBits(limbs);
  const int s = std::max(1, bits - 12);
  for (;;) {
    Mpz p;
    mpz_set_ui(p.get(), static_cast<unsigned long>(random.below(1u << std::min(11, bits - s)) | 1));
    mpz_mul_2exp(p.get(), p.get(), static_cast<mp_bitcnt_t>(s));
    mpz_add_ui(p.get(), p.get(), 1);
    if (hasLimbs(p, limbs) && mpz_probab_prime_p(p.get(), 20) > 0) return p;
  }
}

// 2^bits - c for a small odd c.
Mpz justBelowPowerOfTwo(LimbRandom& random, int bits) {
  Mpz p = testing::twoPowerPlus(static_cast<unsigned long>(bits),
                                -static_cast<long>(2 * random.below(500) + 1));
  return p;
}

// The candidates of one limb count: random odd numbers, random primes,
// primes k 2^s + 1, 10^(n-1) + small and the next prime, numbers just below
// 2^(52 L - 2) and, where it has L limbs, just below 2^(64 N).
std::vector<Mpz> candidatesOf(LimbRandom& random, int limbs) {
  std::vector<Mpz> out;
  out.push_back(randomOdd(random, limbs));
  out.push_back(randomPrime(random, limbs));
  out.push_back(randomPrime(random, limbs));
  out.push_back(primeWithLargeS(random, limbs));
  out.push_back(justBelowPowerOfTwo(random, highestBits(limbs)));
  for (int words = 1; words <= kMaxCandidateWords; ++words) {
    if (64 * words >= lowestBits(limbs) && 64 * words <= highestBits(limbs)) {
      out.push_back(justBelowPowerOfTwo(random, 64 * words));
    }
  }
  for (unsigned long n = 13; n <= 251; ++n) {
    Mpz t = testing::tenPowerPlus(n - 1, 1);
    if (!hasLimbs(t, limbs)) continue;
    out.push_back(t);
    mpz_nextprime(t.get(), t.get());
    if (hasLimbs(t, limbs)) out.push_back(t);
    break;
  }
  if (limbs == 1) {
    // 13 and 14 digits, where bases reach p and its multiples.
    out.push_back(Mpz("1000000000039"));
    out.push_back(Mpz("99999999999973"));
  }
  return out;
}

// Bases below 10^14 and 2^52: random ones, small ones, and where p allows,
// p - 1, p, p + 1 and multiples of p.
std::vector<std::uint64_t> basesFor(LimbRandom& random, const Mpz& p) {
  constexpr std::uint64_t kLimit = 100000000000000;  // 10^14 < 2^52
  std::vector<std::uint64_t> a{2, 3, 5, 7};
  if (mpz_cmp_ui(p.get(), kLimit - 2) < 0) {
    const std::uint64_t pw = mpz_get_ui(p.get());
    for (std::uint64_t b : {pw - 1, pw, pw + 1, 2 * pw, 3 * pw, (kLimit - 1) / pw * pw}) {
      if (b >= 2 && b < kLimit) a.push_back(b);
    }
  }
  while (a.size() < kMaxVectorBases) a.push_back(2 + random.below(kLimit - 2));
  return a;
}

class VectorWitnessTest : public ::testing::TestWithParam<std::tuple<Lanes, int>> {
 protected:
  void SetUp() override {
    if (!lanesAvailable(std::get<0>(GetParam()))) GTEST_SKIP() << "no AVX-512 IFMA here";
  }
  Forms forms() const { return Forms{std::get<0>(GetParam())}; }
  int limbs() const { return std::get<1>(GetParam()); }
  std::uint64_t seed() const { return 0x5eed0000u + static_cast<std::uint64_t>(limbs()); }
};

// Every base of every candidate: the power equal to mpz_powm and the verdict
// equal to GMP's strong test, in calls of 24, 9 and 1 bases.
TEST_P(VectorWitnessTest, SameCandidateMatchesGmp) {
  LimbRandom random(seed());
  SCOPED_TRACE("seed " + std::to_string(seed()));
  for (const Mpz& p : candidatesOf(random, limbs())) {
    SCOPED_TRACE("p = " + p.text());
    const VectorCandidate c = vectorCandidate(p);
    ASSERT_EQ(c.limbs, limbs());
    const std::vector<std::uint64_t> a = basesFor(random, p);
    Mpz d;
    mpz_sub_ui(d.get(), p.get(), 1);
    mpz_fdiv_q_2exp(d.get(), d.get(), static_cast<mp_bitcnt_t>(c.s));
    VectorPower power[kMaxVectorBases];
    forms().powerSame(c, a.data(), kMaxVectorBases, power);
    std::uint32_t expected = 0;
    for (int i = 0; i < kMaxVectorBases; ++i) {
      SCOPED_TRACE("a = " + std::to_string(a[static_cast<std::size_t>(i)]));
      Mpz want;
      Mpz base = testing::fromWord(a[static_cast<std::size_t>(i)]);
      mpz_powm(want.get(), base.get(), d.get(), p.get());
      EXPECT_EQ(fromLimbs52(power[i], c.limbs).text(), want.text());
      if (witnessPasses(p, a[static_cast<std::size_t>(i)])) expected |= std::uint32_t{1} << i;
    }
    EXPECT_EQ(forms().same(c, a.data(), kMaxVectorBases), expected);
    EXPECT_EQ(forms().same(c, a.data() + 4, 9), expected >> 4 & 0x1FF);
    EXPECT_EQ(forms().same(c, a.data() + 23, 1), expected >> 23);
  }
}

// Lanes of different candidates: sizes L - 1, L and L + 1 and their s mixed
// in one call, primes beside composites; powers and verdicts lane by lane.
// Calls of 16 and 11 fill two vectors of L limbs (side by side up to 8 limbs,
// in turns above), calls of 8 and fewer one.
TEST_P(VectorWitnessTest, CandidatePerLaneMatchesGmp) {
  LimbRandom random(seed() ^ 0xA5A5);
  SCOPED_TRACE("seed " + std::to_string(seed() ^ 0xA5A5));
  std::vector<Mpz> primes;
  std::vector<VectorCandidate> c;
  std::vector<std::uint64_t> a;
  for (int k = 0; k < kEngineLanes; ++k) {
    int l = limbs();
    if ((k == 5 || k == 13) && limbs() > 1) l = limbs() - 1;
    if (k == 6 && limbs() < kMaxVectorLimbs) l = limbs() + 1;
    Mpz p = k % 3 == 0   ? randomOdd(random, l)
            : k % 3 == 1 ? randomPrime(random, l)
                         : primeWithLargeS(random, l);
    if (k == 7) p = candidatesOf(random, l).back();
    c.push_back(vectorCandidate(p));
    a.push_back(basesFor(random, p)[4 + random.below(20)]);
    primes.push_back(p);
  }
  const VectorCandidate* lane[kEngineLanes];
  for (int k = 0; k < kEngineLanes; ++k) lane[k] = &c[static_cast<std::size_t>(k)];
  for (int count : {16, 11, 8, 5, 1}) {
    SCOPED_TRACE("count " + std::to_string(count));
    VectorPower power[kEngineLanes];
    forms().powerEach(lane, a.data(), count, power);
    std::uint32_t expected = 0;
    for (int k = 0; k < count; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      SCOPED_TRACE("p = " + primes[kk].text() + ", a = " + std::to_string(a[kk]));
      Mpz d;
      mpz_sub_ui(d.get(), primes[kk].get(), 1);
      mpz_fdiv_q_2exp(d.get(), d.get(), static_cast<mp_bitcnt_t>(c[kk].s));
      Mpz want;
      Mpz base = testing::fromWord(a[kk]);
      mpz_powm(want.get(), base.get(), d.get(), primes[kk].get());
      EXPECT_EQ(fromLimbs52(power[k], c[kk].limbs).text(), want.text());
      if (witnessPasses(primes[kk], a[kk])) expected |= std::uint32_t{1} << k;
    }
    EXPECT_EQ(forms().each(lane, a.data(), count), expected);
  }
}

// Witnesses 2 to 25 of several candidates in one call: the candidates of one
// limb count (primes with short and long squaring phases, numbers just below
// powers of two, composites) with one of another limb count among them and
// 24 bases each; every base's verdict equal to GMP's strong test, in calls
// that pair every candidate (up to 3 limbs), leave one alone, or hold one.
TEST_P(VectorWitnessTest, SeveralCandidatesMatchGmp) {
  LimbRandom random(seed() ^ 0x6A6A);
  SCOPED_TRACE("seed " + std::to_string(seed() ^ 0x6A6A));
  std::vector<Mpz> primes = candidatesOf(random, limbs());
  primes.push_back(primeWithLargeS(random, limbs()));
  primes.push_back(randomOdd(random, limbs()));
  const int other = limbs() < kMaxVectorLimbs ? limbs() + 1 : limbs() - 1;
  primes.insert(primes.begin() + 1, randomPrime(random, other));
  if (primes.size() > static_cast<std::size_t>(kEngineLanes)) primes.resize(kEngineLanes);
  const int n = static_cast<int>(primes.size());
  std::vector<VectorCandidate> c;
  std::vector<std::vector<std::uint64_t>> a;
  for (const Mpz& p : primes) {
    c.push_back(vectorCandidate(p));
    a.push_back(basesFor(random, p));
  }
  const VectorCandidate* lane[kEngineLanes];
  const std::uint64_t* bases[kEngineLanes];
  std::uint32_t expected[kEngineLanes];
  for (int i = 0; i < n; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    lane[i] = &c[ii];
    bases[i] = a[ii].data();
    expected[i] = 0;
    for (int j = 0; j < kMaxVectorBases; ++j) {
      if (witnessPasses(primes[ii], a[ii][static_cast<std::size_t>(j)])) {
        expected[i] |= std::uint32_t{1} << j;
      }
    }
  }
  constexpr std::uint32_t kAll = (std::uint32_t{1} << kMaxVectorBases) - 1;
  for (int count : {n, 4, 3, 1}) {
    SCOPED_TRACE("count " + std::to_string(count));
    std::uint32_t mask[kEngineLanes];
    vector_kernels::groupedCandidates(kernelsOf(std::get<0>(GetParam())), lane, bases, count, mask);
    std::uint32_t allPass = 0;
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE("p = " + primes[static_cast<std::size_t>(i)].text());
      EXPECT_EQ(mask[i], expected[i]);
      if (expected[i] == kAll) allPass |= std::uint32_t{1} << i;
    }
    if (std::get<0>(GetParam()) == Lanes::kIfma) {
      EXPECT_EQ(vectorAllPassEach(lane, bases, count), allPass);
    }
  }
}

// 0, 1, p - 1, p, 2p - 2 and 2p - 1: the ends of the range below 2p of an
// operand, twoP = 2p.
std::vector<Mpz> operandEnds(const Mpz& p, const Mpz& twoP) {
  std::vector<Mpz> values;
  for (long small : {0L, 1L}) {
    Mpz v;
    mpz_set_si(v.get(), small);
    values.push_back(v);
  }
  for (const Mpz* base : std::initializer_list<const Mpz*>{&p, &twoP}) {
    for (unsigned long less : {1UL, 2UL, 0UL}) {
      Mpz v;
      mpz_sub_ui(v.get(), base->get(), less);
      if (mpz_cmp(v.get(), twoP.get()) < 0) values.push_back(v);
    }
  }
  return values;
}

// Limb j of v in limbs of 52 bits.
std::uint64_t limbOf(const Mpz& v, int j) {
  Mpz limb;
  mpz_fdiv_q_2exp(limb.get(), v.get(), static_cast<mp_bitcnt_t>(52 * j));
  mpz_fdiv_r_2exp(limb.get(), limb.get(), 52);
  return mpz_get_ui(limb.get());
}

// Lane `lane` of x as a number.
Mpz laneValue(const vector_kernels::LaneNumbers& x, int lane) {
  VectorPower limbsOfLane{};
  for (int j = 0; j < kMaxVectorLimbs; ++j) {
    const auto row = static_cast<std::size_t>(j);
    limbsOfLane[row] = x[row][static_cast<std::size_t>(lane)];
  }
  return fromLimbs52(limbsOfLane, kMaxVectorLimbs);
}

// Products and squares of operands at the ends of their range (0, 1, p - 1,
// p, 2p - 2, 2p - 1): results below 2p and equal to x y / R mod p, for every
// limb count on each kind of lanes.
void checkProductBounds(Lanes lanes, int limbs, LimbRandom& random) {
  const vector_kernels::KernelPartsRow& parts = partsOf(lanes)[static_cast<std::size_t>(limbs - 1)];
  for (int round = 0; round < 3; ++round) {
    const Mpz p = round == 0   ? justBelowPowerOfTwo(random, highestBits(limbs))
                  : round == 1 ? randomPrime(random, limbs)
                               : randomOdd(random, limbs);
    SCOPED_TRACE("L = " + std::to_string(limbs) + ", p = " + p.text());
    const VectorCandidate c = vectorCandidate(p);
    Mpz twoP;
    mpz_mul_2exp(twoP.get(), p.get(), 1);
    const std::vector<Mpz> values = operandEnds(p, twoP);
    // Eight lanes at a time: lane k holds values[(k + shift) % n] against
    // values[k % n], so that every pair meets.
    const int n = static_cast<int>(values.size());
    const auto load = [&](vector_kernels::LaneNumbers& x, int shift) {
      x = {};
      for (int j = 0; j < limbs; ++j) {
        for (int lane = 0; lane < 8; ++lane) {
          Mpz limb;
          mpz_fdiv_q_2exp(limb.get(), values[static_cast<std::size_t>((lane + shift) % n)].get(),
                          static_cast<mp_bitcnt_t>(52 * j));
          mpz_fdiv_r_2exp(limb.get(), limb.get(), 52);
          x[static_cast<std::size_t>(j)][static_cast<std::size_t>(lane)] = mpz_get_ui(limb.get());
        }
      }
    };
    Mpz rInverse;
    mpz_setbit(rInverse.get(), static_cast<mp_bitcnt_t>(52 * limbs));
    ASSERT_NE(mpz_invert(rInverse.get(), rInverse.get(), p.get()), 0);
    for (int shift = 0; shift < n; ++shift) {
      vector_kernels::LaneNumbers x;
      vector_kernels::LaneNumbers y;
      load(x, shift);
      load(y, 0);
      vector_kernels::LaneNumbers product;
      vector_kernels::LaneNumbers square;
      parts.multiply(c, x, y, product, square);
      for (int lane = 0; lane < 8; ++lane) {
        const Mpz& xv = values[static_cast<std::size_t>((lane + shift) % n)];
        const Mpz& yv = values[static_cast<std::size_t>(lane % n)];
        for (const auto& [got, other] :
             {std::pair{laneValue(product, lane), &yv}, std::pair{laneValue(square, lane), &xv}}) {
          EXPECT_LT(mpz_cmp(got.get(), twoP.get()), 0) << "x = " << xv.text();
          Mpz want;
          mpz_mul(want.get(), xv.get(), other->get());
          mpz_mul(want.get(), want.get(), rInverse.get());
          Mpz diff;
          mpz_sub(diff.get(), got.get(), want.get());
          EXPECT_TRUE(mpz_divisible_p(diff.get(), p.get()))
              << "x = " << xv.text() << ", y = " << other->text();
        }
      }
    }
  }
}

// Products by a limb: x a mod p below 2p for x at the ends of its range
// (0, 1, p - 1, p, 2p - 2, 2p - 1, every limb full where below 2p, random)
// and a below 2^48 (1, 2, 3, 10^14 - 1, 2^48 - 2, 2^48 - 1, random), for p
// just below 2^(52 L - 2), just above 2^(52 (L - 1) - 2) (top limb 0),
// prime and odd, lane k by a[k].
void checkLimbProducts(Lanes lanes, int limbs, LimbRandom& random) {
  const vector_kernels::KernelPartsRow& parts = partsOf(lanes)[static_cast<std::size_t>(limbs - 1)];
  constexpr std::uint64_t kBelow = std::uint64_t{1} << 48;
  for (int round = 0; round < 4; ++round) {
    Mpz p = round == 0   ? justBelowPowerOfTwo(random, highestBits(limbs))
            : round == 1 ? testing::twoPowerPlus(static_cast<unsigned long>(lowestBits(limbs) - 1),
                                                 static_cast<long>(2 * random.below(500) + 1))
            : round == 2 ? randomPrime(random, limbs)
                         : randomOdd(random, limbs);
    if (!hasLimbs(p, limbs)) continue;
    SCOPED_TRACE("L = " + std::to_string(limbs) + ", p = " + p.text());
    const VectorCandidate c = vectorCandidate(p);
    ASSERT_EQ(c.limbs, limbs);
    Mpz twoP;
    mpz_mul_2exp(twoP.get(), p.get(), 1);
    std::vector<Mpz> values = operandEnds(p, twoP);
    for (int j = 1; j <= limbs; ++j) {
      Mpz full = testing::twoPowerPlus(static_cast<unsigned long>(52 * j), -1);
      if (mpz_cmp(full.get(), twoP.get()) < 0) values.push_back(full);
    }
    for (int i = 0; i < 4; ++i) {
      Mpz v = randomBits(random, static_cast<int>(mpz_sizeinbase(twoP.get(), 2)));
      mpz_mod(v.get(), v.get(), twoP.get());
      values.push_back(v);
    }
    // x = p + 3/4 of p's top limb - 2^(52 (k - 1)), about 1.75 p: by 1 (lane
    // 0), x - p has limb k - 1 below 0 and limb k 0, so that the carries'
    // one pass leaves limb k at -1 and the carries go limb by limb.
    for (int k = 1; k + 1 < limbs; ++k) {
      const std::uint64_t top = limbOf(p, limbs - 1);
      if (top < 4 || limbOf(p, k - 1) == 0) continue;
      Mpz v;
      mpz_set_ui(v.get(), top / 4 * 3);
      mpz_mul_2exp(v.get(), v.get(), static_cast<mp_bitcnt_t>(52 * (limbs - 1)));
      mpz_add(v.get(), v.get(), p.get());
      const Mpz unit = testing::twoPowerPlus(static_cast<unsigned long>(52 * (k - 1)), 0);
      mpz_sub(v.get(), v.get(), unit.get());
      ASSERT_EQ(limbOf(v, k - 1), limbOf(p, k - 1) - 1);
      ASSERT_EQ(limbOf(v, k), limbOf(p, k));
      values.push_back(v);
    }
    std::vector<std::uint64_t> bases{1, 2, 3, 99999999999999, kBelow - 2, kBelow - 1};
    while (bases.size() < 8) bases.push_back(1 + random.below(kBelow - 1));
    for (const Mpz& xv : values) {
      vector_kernels::LaneNumbers x{};
      for (int j = 0; j < limbs; ++j) x[static_cast<std::size_t>(j)].fill(limbOf(xv, j));
      for (const bool inOnePass : {false, true}) {
        SCOPED_TRACE(inOnePass ? "carries in one pass" : "carries limb by limb");
        vector_kernels::LaneNumbers product;
        parts.multiplyLimb(c, x, bases.data(), inOnePass, product);
        for (int lane = 0; lane < 8; ++lane) {
          const std::uint64_t a = bases[static_cast<std::size_t>(lane)];
          const Mpz got = laneValue(product, lane);
          EXPECT_LT(mpz_cmp(got.get(), twoP.get()), 0) << "x = " << xv.text() << ", a = " << a;
          Mpz want = testing::fromWord(a);
          mpz_mul(want.get(), want.get(), xv.get());
          Mpz diff;
          mpz_sub(diff.get(), got.get(), want.get());
          EXPECT_TRUE(mpz_divisible_p(diff.get(), p.get())) << "x = " << xv.text() << ", a = " << a;
        }
      }
    }
  }
}

TEST(VectorProductTest, ProductsByALimbMatchGmp) {
  for (const Lanes lanes : {Lanes::kPortable, Lanes::kIfma}) {
    if (!lanesAvailable(lanes)) continue;
    SCOPED_TRACE(lanes == Lanes::kIfma ? "IFMA lanes" : "portable lanes");
    LimbRandom random(0x11AB);
    SCOPED_TRACE("seed 0x11AB");
    for (int limbs = 1; limbs <= kMaxVectorLimbs; ++limbs) checkLimbProducts(lanes, limbs, random);
  }
}

TEST(VectorProductTest, OperandsAtTheEndsOfTheirRangeStayBelowTwoP) {
  for (const Lanes lanes : {Lanes::kPortable, Lanes::kIfma}) {
    if (!lanesAvailable(lanes)) continue;
    SCOPED_TRACE(lanes == Lanes::kIfma ? "IFMA lanes" : "portable lanes");
    LimbRandom random(0xB0B0);
    SCOPED_TRACE("seed 0xB0B0");
    for (int limbs = 1; limbs <= kMaxVectorLimbs; ++limbs) checkProductBounds(lanes, limbs, random);
  }
}

// The proof below 2^64 against GMP's primality test (exact below 2^64): at
// one limb and at two, primes and composites at random, composites that are
// strong pseudoprimes to many small bases (the least to 2..17 and to 2..23,
// and to 2, 7 and 61), a product of two primes p (2p - 1), the least and the
// greatest candidates the proof takes and the primes next to them; in calls
// of up to 16 candidates of both limb counts mixed, and of one.
TEST(VectorProofTest, PrimesBelowTwoTo64AndStrongPseudoprimes) {
  std::vector<Mpz> numbers;
  for (const char* text :
       {"341550071728321", "3825123056546413051", "4759123141", "3474749660383", "2152302898747",
        "1795265023", "18446744073709551615", "18446744073709551557", "1125899906842597",
        "1125899906842679", "1000000000039", "10000000000000000051", "1795265037"}) {
    numbers.push_back(Mpz(text));
  }
  LimbRandom random(0x9F00F);
  SCOPED_TRACE("seed 0x9F00F");
  // p (2p - 1) for primes p of 20 to 31 bits: composites whose factors agree
  // on many bases.
  for (int bits = 20; bits <= 31; ++bits) {
    Mpz p = randomBits(random, bits);
    mpz_nextprime(p.get(), p.get());
    Mpz q;
    mpz_mul_2exp(q.get(), p.get(), 1);
    mpz_sub_ui(q.get(), q.get(), 1);
    if (mpz_probab_prime_p(q.get(), 30) == 0) continue;
    mpz_mul(q.get(), q.get(), p.get());
    numbers.push_back(q);
  }
  for (int i = 0; i < 120; ++i) {
    const int bits = 32 + static_cast<int>(random.below(33));
    Mpz x = randomBits(random, bits);
    mpz_setbit(x.get(), 0);
    if (random.chance(50)) mpz_nextprime(x.get(), x.get());
    if (mpz_sizeinbase(x.get(), 2) > 64 || mpz_cmp_ui(x.get(), kWordProofLeast) < 0) continue;
    numbers.push_back(x);
  }
  for (const Lanes lanes : {Lanes::kPortable, Lanes::kIfma}) {
    if (!lanesAvailable(lanes)) continue;
    SCOPED_TRACE(lanes == Lanes::kIfma ? "IFMA lanes" : "portable lanes");
    for (std::size_t first = 0; first < numbers.size(); first += kEngineLanes) {
      const std::size_t n = std::min<std::size_t>(kEngineLanes, numbers.size() - first);
      std::vector<VectorCandidate> c;
      const VectorCandidate* lane[kEngineLanes];
      for (std::size_t i = 0; i < n; ++i) c.push_back(vectorCandidate(numbers[first + i]));
      for (std::size_t i = 0; i < n; ++i) lane[i] = &c[i];
      const std::uint32_t all =
          lanes == Lanes::kIfma
              ? vectorProveEach(lane, static_cast<int>(n))
              : vector_kernels::provenCandidates(kernelsOf(lanes), lane, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) {
        const Mpz& x = numbers[first + i];
        SCOPED_TRACE("n = " + x.text());
        const bool prime = mpz_probab_prime_p(x.get(), 30) != 0;
        EXPECT_EQ((all >> i & 1) != 0, prime);
        const std::uint32_t alone =
            lanes == Lanes::kIfma ? vectorProveEach(lane + i, 1)
                                  : vector_kernels::provenCandidates(kernelsOf(lanes), lane + i, 1);
        EXPECT_EQ(alone != 0, prime);
      }
    }
  }
}

std::string paramName(const ::testing::TestParamInfo<std::tuple<Lanes, int>>& info) {
  return std::string(std::get<0>(info.param) == Lanes::kIfma ? "Ifma" : "Portable") + "L" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(AllLimbCounts, VectorWitnessTest,
                         ::testing::Combine(::testing::Values(Lanes::kPortable, Lanes::kIfma),
                                            ::testing::Range(1, kMaxVectorLimbs + 1)),
                         paramName);

}  // namespace
}  // namespace primi
