// The parts of the scalar form for every word count and range
// (scalar_witness.hpp), instantiated in the kernels' own units.
#include <array>
#include <utility>

#include "engine/scalar_witness.hpp"

namespace primi {

namespace {

template <int N, bool kTight>
constexpr ScalarParts partsAt() {
  using P = scalar_kernels::Parts<N, kTight>;
  return ScalarParts{&P::product, &P::square};
}

using Power = void (*)(const BinaryCandidate& c, std::uint64_t a, std::uint64_t* r);

template <int N, bool kTight>
constexpr Power powerAt() {
  return &scalar_kernels::Parts<N, kTight>::power;
}

// Indexed as scalarFormIndex.
template <int... I>
constexpr std::array<ScalarParts, sizeof...(I)> makeParts(std::integer_sequence<int, I...>) {
  return {partsAt<scalarFormWords(I), scalarFormTight(I)>()...};
}

template <int... I>
constexpr std::array<Power, sizeof...(I)> makePowers(std::integer_sequence<int, I...>) {
  return {powerAt<scalarFormWords(I), scalarFormTight(I)>()...};
}

}  // namespace

const ScalarParts& scalarParts(const BinaryCandidate& c) {
  static constexpr std::array<ScalarParts, kScalarForms> kParts =
      makeParts(std::make_integer_sequence<int, kScalarForms>{});
  return kParts[scalarFormIndex(c)];
}

void scalarPower(const BinaryCandidate& c, std::uint64_t a, std::uint64_t* r) {
  static constexpr std::array<Power, kScalarForms> kPowers =
      makePowers(std::make_integer_sequence<int, kScalarForms>{});
  kPowers[scalarFormIndex(c)](c, a, r);
}

}  // namespace primi
