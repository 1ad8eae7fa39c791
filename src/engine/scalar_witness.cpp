#include "engine/scalar_witness.hpp"

#include <array>
#include <cassert>
#include <utility>

namespace primi {

namespace {

template <int N, bool kTight>
constexpr ScalarForm formAt() {
  using K = scalar_kernels::Kernels<N, kTight>;
  return ScalarForm{&K::completeConstants, &K::passes, &K::allPass, &K::product, &K::square};
}

using Power = void (*)(const BinaryCandidate& c, std::uint64_t a, std::uint64_t* r);

template <int N, bool kTight>
constexpr Power powerAt() {
  return &scalar_kernels::Kernels<N, kTight>::power;
}

// Index 2 (N - 1) + tight.
template <int... I>
constexpr std::array<ScalarForm, sizeof...(I)> makeForms(std::integer_sequence<int, I...>) {
  return {(I % 2 == 0 ? formAt<I / 2 + 1, false>() : formAt<I / 2 + 1, true>())...};
}

template <int... I>
constexpr std::array<Power, sizeof...(I)> makePowers(std::integer_sequence<int, I...>) {
  return {(I % 2 == 0 ? powerAt<I / 2 + 1, false>() : powerAt<I / 2 + 1, true>())...};
}

constexpr std::array<ScalarForm, 2 * kMaxCandidateWords> kScalarForms =
    makeForms(std::make_integer_sequence<int, 2 * kMaxCandidateWords>{});

std::size_t formIndex(const BinaryCandidate& c) {
  assert(c.words >= 1 && c.words <= kMaxCandidateWords);
  const auto top = c.p[static_cast<std::size_t>(c.words - 1)];
  const bool tight = (top >> 62) != 0;
  return static_cast<std::size_t>(2 * (c.words - 1) + (tight ? 1 : 0));
}

}  // namespace

const ScalarForm& scalarForm(const BinaryCandidate& c) {
  return kScalarForms[formIndex(c)];
}

void scalarPower(const BinaryCandidate& c, std::uint64_t a, std::uint64_t* r) {
  static constexpr std::array<Power, 2 * kMaxCandidateWords> kPowers =
      makePowers(std::make_integer_sequence<int, 2 * kMaxCandidateWords>{});
  kPowers[formIndex(c)](c, a, r);
}

}  // namespace primi
