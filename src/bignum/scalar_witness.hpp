// The scalar form of the witness engine: plain C++ on 64-bit words with
// 128-bit products, one instance per word count N = 1..14 and range of
// values (loose or tight, from the top bits of p), chosen once per candidate.
#pragma once

#include <cstdint>

#include "bignum/witness_engine.hpp"

namespace primi {

struct ScalarForm {
  // Reads c.words, c.p and c.pInverse; writes c.one, c.minusOne, c.rSquared.
  void (*completeConstants)(BinaryCandidate& c);
  // The strong test of c.p to the base a, 2 <= a < 2^64.
  bool (*passes)(const BinaryCandidate& c, std::uint64_t a);
  // Whether the strong tests to the bases a[0..count-1] all pass.
  bool (*allPass)(const BinaryCandidate& c, const std::uint64_t* a, int count);
  // Writes a^d mod p, below p, into r[0..words-1], for any d of c.d[0..] with
  // c.dBits >= 1 bits (bit dBits - 1 set).
  void (*power)(const BinaryCandidate& c, std::uint64_t a, std::uint64_t* r);
};

// The form for the candidate c: reads c.words and c.p.
const ScalarForm& scalarForm(const BinaryCandidate& c);

}  // namespace primi
