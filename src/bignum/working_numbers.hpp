// The working numbers of one candidate's test. One object of this type is
// owned by the large-number search for the whole run; every set-up pass
// rebuilds it from the candidate's decimal text and nothing in it allocates.
#pragma once

#include <array>

#include "bignum/limb_number.hpp"
#include "bignum/reduction.hpp"

namespace primi {

// Bit slots for the odd part d of every candidate the search can reach: a
// candidate has at most 251 digits, so d < 2^833 and its bit index estimate is
// at most 833.
inline constexpr int kBitSlots = 835;

struct WorkingNumbers {
  int limbWidth = 0;
  double limbBase = 0;

  LimbNumber candidate;  // p, with topIndex T
  LimbNumber oddPart;    // p - 1, halved in place down to d
  LimbNumber oddPartCopy;
  LimbNumber runningSquare;
  LimbNumber accumulator;
  LimbNumber squareBuffer;
  LimbNumber productBuffer;
  std::array<double, kBitSlots> oddPartBits{};
  ChunkTexts chunkText;

  int oddPartTop = 0;
  int oddPartTopBit = 0;
  int twoExponent = 0;
  int xTop = 0;
  int squareTop = 0;
  int productTop = 0;
  int reductionAlignment = 0;

  Modulus modulus() const { return Modulus{&candidate, candidate.topIndex, limbBase}; }
};

}  // namespace primi
