#include "engine/scalar_witness.hpp"

#include <array>
#include <cassert>
#include <utility>

namespace primi {

namespace {

template <int N, bool kTight>
constexpr ScalarForm formAt() {
  using K = scalar_kernels::Kernels<N, kTight>;
  return ScalarForm{&K::passes, &K::allPass};
}

template <int... I>
constexpr std::array<ScalarForm, sizeof...(I)> makeForms(std::integer_sequence<int, I...>) {
  return {formAt<scalarFormWords(I), scalarFormTight(I)>()...};
}

constexpr std::array<ScalarForm, kScalarForms> kForms =
    makeForms(std::make_integer_sequence<int, kScalarForms>{});

}  // namespace

std::size_t scalarFormIndex(const BinaryCandidate& c) {
  assert(c.words >= 1 && c.words <= kMaxCandidateWords);
  const int words = scalarWords(c);
  assert(words <= kMaxCandidateWords);
  const bool tight = aboveLooseRange(c) && words == c.words;
  return static_cast<std::size_t>(tight ? kMaxCandidateWords + words - 1 : words - 1);
}

const ScalarForm& scalarForm(const BinaryCandidate& c) {
  return kForms[scalarFormIndex(c)];
}

}  // namespace primi
