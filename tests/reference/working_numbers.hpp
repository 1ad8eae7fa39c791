// The working numbers of one candidate's straightforward test: the reference
// forms' own scratch, which the program does not hold. Every set-up pass of
// the reference search rebuilds it from the candidate's decimal text, and
// nothing in it allocates.
#pragma once

#include <array>

#include "reference/limb_number.hpp"

namespace primi::reference {

// Bit slots for the odd part d of every candidate the search can reach. A
// candidate has at most 251 digits: p < 10^251 < 2^833.81, so d <= (p - 1) / 2
// is below 2^832.81 and has its highest bit at index 832 at most. The
// expansion writes slots up to floor(log2 e) + 1, with its estimate e of d
// below d * (1 + 10^-5), hence below 2^832.82: slots 0 to 833 at most, and one
// slot to spare.
inline constexpr int kBitSlots = 835;

// The candidate as the reductions see it.
struct Modulus {
  const LimbNumber* p = nullptr;  // limbs p[0..top], p[top] >= 1
  int top = 0;                    // T >= 1
  double base = 0;                // B
};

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

  // The clearing of a set-up pass, made after the width is chosen: sets
  // [0..kLimbSlots-1] and the top index of every number but oddPartCopy (whose
  // slots are written before they are read), oddPartBits[0..kBitSlots-1],
  // xTop, squareTop, productTop and reductionAlignment to 0 and
  // chunkText[0..kLimbSlots-1] to the empty text.
  void clearForSetUp();

  // The clearing at the end of a list: every slot of every array, every index
  // and count set to 0 and every chunk text empty.
  void clearAll();
};

}  // namespace primi::reference
