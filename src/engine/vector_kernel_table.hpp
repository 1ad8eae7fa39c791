// The vector kernels by limb count, one table per kind of lanes: row L - 1
// holds the kernels of L limbs. The kernels of witness_vector_kernels.hpp are
// instantiated once for each kind of lanes and limb count, in the units
// ifma/vector_kernels_ifma_<limbs>.cpp (the library) and
// portable/vector_kernels_portable_<limbs>.cpp (the tests and the fuzz
// targets), a few limb counts each, so that they compile side by side; every
// caller reaches them through a table, and the front of the forms here,
// which pads the bases and groups the lanes by limb count, is built once for
// every kind of lanes. Their parts that only the tests call (the products and
// the powers alone) have tables of their own, KernelParts, in the library
// primi_engine_parts (engine/parts/), which the program does not link; the
// parts themselves are instantiated beside their kernels, on the IFMA lanes
// only in the builds of the tests, the benchmarks and the fuzz targets.
//
// A new kernel is one more entry of KernelRow (or KernelPartsRow), defined
// for every O and L in witness_vector_kernels.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "engine/witness_vector.hpp"

namespace primi {

struct IfmaLanes;
struct PortableLanes;

namespace vector_kernels {

// Eight numbers of up to 17 limbs, one per lane: limb j of lane k is [j][k].
using LaneNumbers = std::array<std::array<std::uint64_t, 8>, kMaxVectorLimbs>;

// The kernels of one limb count L on one kind of lanes.
struct KernelRow {
  // The same candidate c of L limbs in every lane, the bases a[0..8 v - 1]
  // in v = `vectors` vectors (1..3), 2 <= a[i] < 2^48: bit i of the result
  // is whether the strong test to the base a[i] passes, a multiple of p
  // aside. Up to 8 limbs all of a[0..23] are tested, the bits above 8 v
  // for bases that are not the call's own (padBases).
  std::uint32_t (*same)(const VectorCandidate& c, const std::uint64_t* a, int vectors);
  // The candidates lane[0..15], all of L limbs, and the bases a[0..15], of
  // which the first `used` (1..16) are the call's own: bit k of the result
  // for lane k, as above.
  std::uint32_t (*each)(const VectorCandidate* const* lane, const std::uint64_t* a, int used);
  // Where L <= kMaxGroupedLimbs: a candidate per vector, vec[v] for vector v
  // (v < kGroupedVectors), and its bases a[8 v..8 v + 7], 2 <= a[i] < 2^48:
  // bit i of the result is whether the strong test of vec[i / 8] to the base
  // a[i] passes, a multiple of p aside.
  std::uint64_t (*grouped)(const VectorCandidate* const* vec, const std::uint64_t* a);
};

using KernelTable = std::array<KernelRow, kMaxVectorLimbs>;

// Up to this many limbs one candidate's eight bases fill a vector whose
// products are short chains of dependent multiply-adds, and the bases of
// several candidates go side by side: kGroupedVectors vectors, those of two
// candidates of kMaxVectorBases bases each.
inline constexpr int kMaxGroupedLimbs = 3;
inline constexpr int kGroupedVectors = 2 * kMaxVectorBases / 8;

// The kernels of L limbs on the lanes O; the members are defined in
// witness_vector_kernels.hpp and instantiated in the units named above.
template <class O, int L>
struct Kernels {
  static std::uint32_t same(const VectorCandidate& c, const std::uint64_t* a, int vectors);
  static std::uint32_t each(const VectorCandidate* const* lane, const std::uint64_t* a, int used);
  static std::uint64_t grouped(const VectorCandidate* const* vec, const std::uint64_t* a);
};

template <class O, int... I>
constexpr KernelTable tableOf(std::integer_sequence<int, I...>) {
  return {KernelRow{&Kernels<O, I + 1>::same, &Kernels<O, I + 1>::each,
                    &Kernels<O, I + 1>::grouped}...};
}

// The parts of the kernels of L limbs on one kind of lanes that only the
// tests call.
struct KernelPartsRow {
  // c.p in every lane and x, y below 2p (or x below R and y below p):
  // product = x y / R mod p and square = x^2 / R mod p, below 2p, in limbs
  // 0..L-1; the limbs above are 0.
  void (*multiply)(const VectorCandidate& c, const LaneNumbers& x, const LaneNumbers& y,
                   LaneNumbers& product, LaneNumbers& square);
  // c.p in every lane, x below 2p and a[0..7] below 2^48: product = x a mod
  // p lane by lane (lane k by a[k]), below 2p, in limbs 0..L-1; the limbs
  // above are 0. With inOnePass the carries go first by one pass, as in the
  // powers of one vector of a candidate per lane.
  void (*multiplyLimb)(const VectorCandidate& c, const LaneNumbers& x, const std::uint64_t* a,
                       bool inOnePass, LaneNumbers& product);
  // The powers alone where same and each test: power[i][0..L-1] = a[i]^d
  // mod p, below p, for the same bases and lanes (samePower writes all 24
  // up to 8 limbs, as same tests them).
  void (*samePower)(const VectorCandidate& c, const std::uint64_t* a, int vectors,
                    VectorPower* power);
  void (*eachPower)(const VectorCandidate* const* lane, const std::uint64_t* a, int used,
                    VectorPower* power);
};

using KernelPartsTable = std::array<KernelPartsRow, kMaxVectorLimbs>;

// The parts of the kernels of L limbs on the lanes O, defined in
// witness_vector_kernels.hpp and instantiated beside the kernels.
template <class O, int L>
struct KernelParts {
  static void multiply(const VectorCandidate& c, const LaneNumbers& x, const LaneNumbers& y,
                       LaneNumbers& product, LaneNumbers& square);
  static void multiplyLimb(const VectorCandidate& c, const LaneNumbers& x, const std::uint64_t* a,
                           bool inOnePass, LaneNumbers& product);
  static void samePower(const VectorCandidate& c, const std::uint64_t* a, int vectors,
                        VectorPower* power);
  static void eachPower(const VectorCandidate* const* lane, const std::uint64_t* a, int used,
                        VectorPower* power);
};

template <class O, int... I>
constexpr KernelPartsTable partsTableOf(std::integer_sequence<int, I...>) {
  return {KernelPartsRow{&KernelParts<O, I + 1>::multiply, &KernelParts<O, I + 1>::multiplyLimb,
                         &KernelParts<O, I + 1>::samePower, &KernelParts<O, I + 1>::eachPower}...};
}

// The kernels of the vector unit's lanes (empty rows where the build has no
// IFMA path), and those of the portable lanes, which only the tests and the
// fuzz targets link (the library primi_engine_portable).
const KernelTable& ifmaKernels();
const KernelTable& portableKernels();

// Their parts (the libraries primi_engine_parts and primi_engine_portable;
// empty rows on the vector unit's lanes where the build has no IFMA path).
const KernelPartsTable& ifmaKernelParts();
const KernelPartsTable& portableKernelParts();

// The bases a[0..count-1] of one call of the same-candidate form padded to
// whole vectors, 1 <= count <= kMaxVectorBases: the unused bases of the last
// vector repeat the first. Returns the number of vectors.
int padBases(const std::uint64_t* a, int count, std::uint64_t (&bases)[kMaxVectorBases]);

// The same-candidate form on the lanes of `kernels`: bit i for the base
// a[i], i < count, 1 <= count <= 24, 2 <= a[i] < 2^48.
std::uint32_t sameCandidate(const KernelTable& kernels, const VectorCandidate& c,
                            const std::uint64_t* a, int count);

// Witnesses 2 to 25 of several candidates on the lanes of `kernels`: the
// bases a[i][0..kMaxVectorBases-1] of c[i], i < count, 1 <= count <= 16,
// 2 <= a[i][j] < 2^48; mask[i] bit j for the base a[i][j]. Pairs of
// candidates of one limb count up to kMaxGroupedLimbs go side by side, the
// others one by one in the same-candidate form.
void groupedCandidates(const KernelTable& kernels, const VectorCandidate* const* c,
                       const std::uint64_t* const* a, int count, std::uint32_t* mask);

// The proof below 2^64 on the lanes of `kernels` (vectorProveEach): bit i
// for c[i], i < count, 1 <= count <= 16, kWordProofLeast <= c[i]->p < 2^64;
// up to kGroupedVectors candidates of one limb count side by side.
std::uint32_t provenCandidates(const KernelTable& kernels, const VectorCandidate* const* c,
                               int count);

// The form with a candidate in each lane on the lanes of `kernels`: bit i for
// c[i] and the base a[i], i < count, 1 <= count <= 16; lanes of one limb
// count run together.
std::uint32_t eachCandidate(const KernelTable& kernels, const VectorCandidate* const* c,
                            const std::uint64_t* a, int count);

// For the tests, the powers of the two forms above on the lanes of `parts`
// (primi_engine_parts): power[i][0..L-1] = a[i]^d mod p, below p, i < count,
// same bounds on the arguments.
void sameCandidatePower(const KernelPartsTable& parts, const VectorCandidate& c,
                        const std::uint64_t* a, int count, VectorPower* power);
void eachCandidatePower(const KernelPartsTable& parts, const VectorCandidate* const* c,
                        const std::uint64_t* a, int count, VectorPower* power);

}  // namespace vector_kernels
}  // namespace primi
