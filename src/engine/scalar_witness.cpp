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

// Index W - 1 for the loose range of W words, kMaxCandidateWords + N - 1 for
// the tight range of N words.
template <int I>
constexpr ScalarForm formOfIndex() {
  if constexpr (I < kMaxCandidateWords) {
    return formAt<I + 1, false>();
  } else {
    return formAt<I - kMaxCandidateWords + 1, true>();
  }
}

template <int... I>
constexpr std::array<ScalarForm, sizeof...(I)> makeForms(std::integer_sequence<int, I...>) {
  return {formOfIndex<I>()...};
}

constexpr std::array<ScalarForm, kScalarForms> kForms =
    makeForms(std::make_integer_sequence<int, kScalarForms>{});

}  // namespace

std::size_t scalarFormIndex(const BinaryCandidate& c) {
  assert(c.words >= 1 && c.words <= kMaxCandidateWords);
  const int words = scalarWords(c);
  assert(words <= kMaxCandidateWords);
  const bool tight = (c.p[static_cast<std::size_t>(c.words - 1)] >> 62) != 0;
  return static_cast<std::size_t>(tight && words == c.words ? kMaxCandidateWords + words - 1
                                                            : words - 1);
}

const ScalarForm& scalarForm(const BinaryCandidate& c) {
  return kForms[scalarFormIndex(c)];
}

}  // namespace primi
