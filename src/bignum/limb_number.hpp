// Multi-precision numbers held in double-precision limbs of base 10^5, 10^6 or
// 10^7, least significant first, and their decimal text.
//
// Every limb is a whole number; all limb arithmetic stays below 10^14 < 2^53
// and is therefore exact in doubles.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace primi {

inline constexpr int kLimbSlots = 501;

// The limbs start on a cache line, so that the 8-limb blocks of the vector
// kernels (at limbs 8k to 8k + 7) never straddle two lines.
struct LimbNumber {
  alignas(64) std::array<double, kLimbSlots> limb{};
  int topIndex = 0;

  double& operator[](int i) { return limb[static_cast<std::size_t>(i)]; }
  double operator[](int i) const { return limb[static_cast<std::size_t>(i)]; }
};

// chunkText[i]: the decimal digits of limb i as last converted (at most 7
// characters, so no text ever allocates).
using ChunkTexts = std::array<std::string, kLimbSlots>;

// The width (5, 6 or 7) that leaves the fullest top limb for a digit count.
int chooseLimbWidth(int digitCount);

// 10^width, exactly.
double limbBaseFor(int width);

// Sets slots 0 to 500 to 0 (the top index too).
void clearLimbs(LimbNumber& x);

// Sets every chunk text to the empty text.
void clearChunkTexts(ChunkTexts& chunks);

// Splits a text of decimal digits, longer than `width`, into limbs: writes
// x[0..topIndex], x.topIndex and chunks[0..topIndex]; gives x.topIndex.
int limbsFromText(std::string_view text, int width, LimbNumber& x, ChunkTexts& chunks);

// Writes the decimal text of x[0..top] into `text` (its storage is reused),
// rewriting chunks[0..top] on the way.
void limbsToText(const LimbNumber& x, int top, int width, ChunkTexts& chunks, std::string& text);

// What limbsToText gives for x[0..top] when only x[0..changed], changed < top,
// differ from the limbs that `text` and chunks[changed+1..top] were written
// from: rewrites chunks[0..changed] and their characters at the end of the
// text, whose length does not change.
void rewriteLowLimbs(const LimbNumber& x, int changed, int width, ChunkTexts& chunks,
                     std::string& text);

}  // namespace primi
