#include "engine/scalar_witness.hpp"

#include <array>
#include <cassert>
#include <utility>

namespace primi {

namespace {

template <int N, bool kTight>
constexpr ScalarForm formAt() {
  using K = scalar_kernels::Kernels<N, kTight>;
  return ScalarForm{&K::completeConstants, &K::passes, &K::allPass};
}

// Index 2 (N - 1) + tight.
template <int... I>
constexpr std::array<ScalarForm, sizeof...(I)> makeForms(std::integer_sequence<int, I...>) {
  return {(I % 2 == 0 ? formAt<I / 2 + 1, false>() : formAt<I / 2 + 1, true>())...};
}

constexpr std::array<ScalarForm, 2 * kMaxCandidateWords> kScalarForms =
    makeForms(std::make_integer_sequence<int, 2 * kMaxCandidateWords>{});

}  // namespace

std::size_t scalarFormIndex(const BinaryCandidate& c) {
  assert(c.words >= 1 && c.words <= kMaxCandidateWords);
  const auto top = c.p[static_cast<std::size_t>(c.words - 1)];
  const bool tight = (top >> 62) != 0;
  return static_cast<std::size_t>(2 * (c.words - 1) + (tight ? 1 : 0));
}

const ScalarForm& scalarForm(const BinaryCandidate& c) {
  return kScalarForms[scalarFormIndex(c)];
}

}  // namespace primi
