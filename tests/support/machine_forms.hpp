// The forms this processor runs, for the tests that take each in turn, and
// the powers of two where the forms of the small search change.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cpu_features.hpp"

namespace primi::testing {

// Below 2^40 the sieve decides the small search's candidates, from 2^40 the
// strong tests; 2^53 ends the exact range of doubles.
inline constexpr std::uint64_t kTwoTo40 = std::uint64_t{1} << 40;
inline constexpr std::uint64_t kTwoTo53 = std::uint64_t{1} << 53;

// The lanes of the vector kernels: the portable lanes run everywhere, the
// IFMA lanes where the processor has AVX-512 IFMA.
enum class Lanes { kPortable, kIfma };

// The portable lanes, and the IFMA lanes where the processor has them.
inline std::vector<Lanes> machineLanes() {
  std::vector<Lanes> lanes = {Lanes::kPortable};
  if (readCpuFeatures().avx512ifma) lanes.push_back(Lanes::kIfma);
  return lanes;
}

// The scalar tests, and the vector forms where the processor has them.
inline std::vector<CpuFeatures> machineForms() {
  std::vector<CpuFeatures> forms = {kPortableOnly};
  if (readCpuFeatures().avx512ifma) forms.push_back(readCpuFeatures());
  return forms;
}

}  // namespace primi::testing
