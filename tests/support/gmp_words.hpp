// GMP beside the witness engine's binary numbers: 64-bit words to and from
// mpz_t, and the binary candidate of a number given to GMP.
#pragma once

#include <cstdint>

#include "engine/witness_engine.hpp"
#include "support/gmp_limbs.hpp"

namespace primi::testing {

// The words of value (below 2^(64 n)) into x[0..n-1].
void mpzToWords(mpz_srcptr value, int n, std::uint64_t* x);

// The candidate p (odd, 3 <= p < 2^(64 * 14)) in binary, every field filled
// by completeBinaryCandidate.
BinaryCandidate binaryCandidateOf(const Mpz& p);

// A uniformly random integer of exactly `bits` bits (the top one set).
Mpz randomOfBits(std::mt19937_64& engine, int bits);

}  // namespace primi::testing
