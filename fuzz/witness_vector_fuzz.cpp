// The vector witness forms against GMP on arbitrary p, a and d, on the
// portable lanes and, where the processor has IFMA, on the vector unit's.
//
// Input: byte 0: bit 7 chooses the form (0: one candidate in every lane, 1: a
// candidate per lane), bits 0 to 3 the count of bases less 1 (1 to 16). Then
// each candidate (one, or one per base): a byte giving the length of p in
// bytes (1 to 105), then p, least significant byte first, made odd, at least 3
// and below 10^251. Then six bytes per base (2 <= a < 2^48). Then, when any
// bytes are left, the exponent d (at least 1, at most 14 words) in place of
// every candidate's own odd part.
//
// Properties, on every kind of lanes: a^d mod p equals mpz_powm lane by lane;
// with the candidates' own d, each verdict equals the strong test (a multiple
// of p passes), and so does every verdict of the form that takes witnesses 2
// to 25 of several candidates, each candidate i of a candidate per lane
// tested to the 24 bases a[(i + j) mod count], j = 0..23.
#include <gmp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/vector_kernel_table.hpp"
#include "engine/witness_engine.hpp"
#include "engine/witness_vector.hpp"
#include "harness.hpp"
#include "platform/cpu_features.hpp"

namespace primi::fuzz {
namespace {

void fromLimbs52(mpz_ptr z, const VectorPower& limbs, int count) {
  mpz_set_ui(z, 0);
  for (int j = count - 1; j >= 0; --j) {
    mpz_mul_2exp(z, z, 52);
    mpz_add_ui(z, z, static_cast<unsigned long>(limbs[static_cast<std::size_t>(j)]));
  }
}

// Reads one candidate at `at`, advancing it; false when the input ends first.
bool readCandidate(const std::uint8_t*& at, const std::uint8_t* end, mpz_ptr p,
                   BinaryCandidate& c) {
  if (at >= end) return false;
  const std::size_t bytes = 1 + *at++ % 105;
  if (static_cast<std::size_t>(end - at) < bytes) return false;
  mpz_import(p, bytes, -1, 1, 0, 0, at);
  at += bytes;
  Mpz limit;
  mpz_ui_pow_ui(limit, 10, 251);
  mpz_mod(p, p, limit);
  mpz_setbit(p, 0);
  if (mpz_cmp_ui(p, 3) < 0) mpz_set_ui(p, 3);
  c.words = static_cast<int>((mpz_sizeinbase(p, 2) + 63) / 64);
  std::size_t written = 0;
  mpz_export(c.p.data(), &written, -1, sizeof(std::uint64_t), 0, 0, p);
  FUZZ_CHECK(written == static_cast<std::size_t>(c.words));
  completeBinaryCandidate(c);
  FUZZ_CHECK(c.vector.limbs >= 1 && c.vector.limbs <= kMaxVectorLimbs);
  return true;
}

// The powers and verdicts of one kind of lanes.
struct Lanes {
  void (*powerSame)(const VectorCandidate& c, const std::uint64_t* a, int count, VectorPower* r);
  std::uint32_t (*passSame)(const VectorCandidate& c, const std::uint64_t* a, int count);
  void (*powerEach)(const VectorCandidate* const* c, const std::uint64_t* a, int count,
                    VectorPower* r);
  std::uint32_t (*passEach)(const VectorCandidate* const* c, const std::uint64_t* a, int count);
  void (*grouped)(const VectorCandidate* const* c, const std::uint64_t* const* a, int count,
                  std::uint32_t* mask);
};

constexpr Lanes kPortable{
    [](const VectorCandidate& c, const std::uint64_t* a, int count, VectorPower* r) {
      vector_kernels::sameCandidatePower(vector_kernels::portableKernelParts(), c, a, count, r);
    },
    [](const VectorCandidate& c, const std::uint64_t* a, int count) {
      return vector_kernels::sameCandidate(vector_kernels::portableKernels(), c, a, count);
    },
    [](const VectorCandidate* const* c, const std::uint64_t* a, int count, VectorPower* r) {
      vector_kernels::eachCandidatePower(vector_kernels::portableKernelParts(), c, a, count, r);
    },
    [](const VectorCandidate* const* c, const std::uint64_t* a, int count) {
      return vector_kernels::eachCandidate(vector_kernels::portableKernels(), c, a, count);
    },
    [](const VectorCandidate* const* c, const std::uint64_t* const* a, int count,
       std::uint32_t* mask) {
      vector_kernels::groupedCandidates(vector_kernels::portableKernels(), c, a, count, mask);
    }};

constexpr Lanes kMachine{vectorPowerSame, vectorPassMask, vectorPowerEach, vectorPassEach,
                         [](const VectorCandidate* const* c, const std::uint64_t* const* a,
                            int count, std::uint32_t* mask) {
                           vector_kernels::groupedCandidates(vector_kernels::ifmaKernels(), c, a,
                                                             count, mask);
                         }};

}  // namespace
}  // namespace primi::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primi;
  using namespace primi::fuzz;
  if (size < 1) return 0;
  const bool perLane = (data[0] & 0x80) != 0;
  const int count = 1 + (data[0] & 15);
  const std::uint8_t* at = data + 1;
  const std::uint8_t* const end = data + size;

  std::array<Mpz, kEngineLanes> p;
  std::array<BinaryCandidate, kEngineLanes> c;
  const int candidates = perLane ? count : 1;
  for (int k = 0; k < candidates; ++k) {
    if (!readCandidate(at, end, p[static_cast<std::size_t>(k)], c[static_cast<std::size_t>(k)])) {
      return 0;
    }
  }
  if (static_cast<std::size_t>(end - at) < 6 * static_cast<std::size_t>(count)) return 0;
  std::array<std::uint64_t, kEngineLanes> a{};
  for (int i = 0; i < count; ++i) {
    std::uint64_t base = 0;
    std::memcpy(&base, at, 6);
    at += 6;
    a[static_cast<std::size_t>(i)] = std::max<std::uint64_t>(base, 2);
  }

  const std::size_t dBytes = std::min<std::size_t>(end - at, 8 * kMaxCandidateWords);
  const bool ownOddPart = dBytes == 0;
  if (!ownOddPart) {
    std::array<std::uint64_t, kMaxCandidateWords> d{};
    std::memcpy(d.data(), at, dBytes);
    if (std::all_of(d.begin(), d.end(), [](std::uint64_t w) { return w == 0; })) d[0] = 1;
    int top = kMaxCandidateWords - 1;
    while (d[static_cast<std::size_t>(top)] == 0) --top;
    for (int k = 0; k < candidates; ++k) {
      VectorCandidate& v = c[static_cast<std::size_t>(k)].vector;
      v.d = d;
      v.dBits = 64 * top + 64 - __builtin_clzll(d[static_cast<std::size_t>(top)]);
    }
  }

  // Lane i: its candidate, its power and its verdict by GMP.
  std::array<const VectorCandidate*, kEngineLanes> lane{};
  std::array<Mpz, kEngineLanes> expected;
  std::uint32_t verdicts = 0;
  for (int i = 0; i < count; ++i) {
    const auto k = static_cast<std::size_t>(perLane ? i : 0);
    lane[static_cast<std::size_t>(i)] = &c[k].vector;
    Mpz base, exponent;
    mpz_set_ui(base, a[static_cast<std::size_t>(i)]);
    exponent = wordsValue(c[k].vector.d.data(), kMaxCandidateWords);
    mpz_powm(expected[static_cast<std::size_t>(i)], base, exponent, p[k]);
    if (ownOddPart && strongTestByGmp(p[k], base)) verdicts |= 1u << i;
  }

  // Candidate i of a candidate per lane, to the bases a[(i + j) mod count].
  std::array<std::array<std::uint64_t, kMaxVectorBases>, kEngineLanes> further{};
  std::array<const std::uint64_t*, kEngineLanes> furtherOf{};
  std::array<std::uint32_t, kEngineLanes> furtherVerdicts{};
  const bool grouped = perLane && ownOddPart;
  if (grouped) {
    for (int i = 0; i < count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      for (int j = 0; j < kMaxVectorBases; ++j) {
        const std::uint64_t base = a[static_cast<std::size_t>((i + j) % count)];
        further[k][static_cast<std::size_t>(j)] = base;
        if (strongTestByGmp(p[k], fromWord(base))) furtherVerdicts[k] |= std::uint32_t{1} << j;
      }
      furtherOf[k] = further[k].data();
    }
  }

  std::array<const Lanes*, 2> kinds{&kPortable, &kMachine};
  const int kindCount = readCpuFeatures().avx512ifma ? 2 : 1;
  for (int f = 0; f < kindCount; ++f) {
    const Lanes& lanes = *kinds[static_cast<std::size_t>(f)];
    std::array<VectorPower, kEngineLanes> power{};
    if (perLane) {
      lanes.powerEach(lane.data(), a.data(), count, power.data());
    } else {
      lanes.powerSame(c[0].vector, a.data(), count, power.data());
    }
    for (int i = 0; i < count; ++i) {
      Mpz value;
      fromLimbs52(value, power[static_cast<std::size_t>(i)],
                  lane[static_cast<std::size_t>(i)]->limbs);
      FUZZ_CHECK(mpz_cmp(value, expected[static_cast<std::size_t>(i)]) == 0);
    }
    if (ownOddPart) {
      const std::uint32_t got = perLane ? lanes.passEach(lane.data(), a.data(), count)
                                        : lanes.passSame(c[0].vector, a.data(), count);
      FUZZ_CHECK(got == verdicts);
    }
    if (grouped) {
      std::array<std::uint32_t, kEngineLanes> mask{};
      lanes.grouped(lane.data(), furtherOf.data(), count, mask.data());
      for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(mask[static_cast<std::size_t>(i)] ==
                   furtherVerdicts[static_cast<std::size_t>(i)]);
      }
    }
  }
  return 0;
}
