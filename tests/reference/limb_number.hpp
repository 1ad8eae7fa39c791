// Multi-precision numbers held in double-precision limbs of base 10^5, 10^6 or
// 10^7, least significant first, and their decimal text: the numbers of the
// reference forms.
//
// Every limb is a whole number; all limb arithmetic stays below 10^14 < 2^53
// and is therefore exact in doubles.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace primi::reference {

inline constexpr int kLimbSlots = 501;

// The most limbs a candidate has at the width chooseLimbWidth gives it: 235
// digits at width 5 (a candidate has at most 251 digits).
inline constexpr int kMaxCandidateLimbs = 47;

// The limbs start on a cache line, so that a block of 8 limbs (at limbs 8k to
// 8k + 7) never straddles two lines.
struct LimbNumber {
  alignas(64) std::array<double, kLimbSlots> limb{};
  int topIndex = 0;

  double& operator[](int i) { return limb[static_cast<std::size_t>(i)]; }
  double operator[](int i) const { return limb[static_cast<std::size_t>(i)]; }
};

// chunkText[i]: the decimal digits of limb i as last converted (at most 7
// characters, so no text ever allocates).
using ChunkTexts = std::array<std::string, kLimbSlots>;

// The width (5, 6 or 7) that leaves the fullest top limb for digitCount >= 1
// digits, 7 before 6 before 5 on equal top limbs.
int chooseLimbWidth(int digitCount);

// 10^width for width 5 to 7, exactly.
double limbBaseFor(int width);

// Sets x[0..kLimbSlots-1] and x.topIndex to 0.
void clearLimbs(LimbNumber& x);

// Sets chunks[0..kLimbSlots-1] to the empty text, keeping each text's storage.
void clearChunkTexts(ChunkTexts& chunks);

// Splits text[0..L-1], decimal digits with width < L <= kLimbSlots * width
// (width 5 to 7), into limbs from its end, the rest on top: writes x[0..top],
// x.topIndex = top = ceil(L / width) - 1 and chunks[0..top]; gives top.
int limbsFromText(std::string_view text, int width, LimbNumber& x, ChunkTexts& chunks);

// Reads x[0..top] (whole numbers below 10^width, 0 <= top < kLimbSlots, width 5
// to 7); writes chunks[0..top] and text = chunk top followed by chunks top-1
// to 0, inner chunks padded with zeros to `width` characters (the storage of
// `text` is reused).
void limbsToText(const LimbNumber& x, int top, int width, ChunkTexts& chunks, std::string& text);

}  // namespace primi::reference
