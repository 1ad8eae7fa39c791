// The fuzz targets' names for the GMP oracle of tests/support: the owned
// mpz_t, numbers from 64-bit words, and the strong test the witness engine
// is held to.
#pragma once

#include <gmp.h>

#include <cstdint>

#include "support/mpz.hpp"

namespace primi::fuzz {

using Z = testing::Mpz;

// z = words[0..count-1], least significant first.
inline void fromWords(mpz_ptr z, const std::uint64_t* words, int count) {
  mpz_set(z, testing::wordsValue(words, count).get());
}

// The strong test of p to the base a, with a multiple of p passing.
inline bool strongTest(mpz_ptr p, std::uint64_t a) {
  return testing::strongTestByGmp(p, testing::fromWord(a));
}

}  // namespace primi::fuzz
