#include "reference/limb_number.hpp"

#include <cassert>
#include <cmath>
#include <cstdint>

namespace primi::reference {

namespace {

// The number of digits the top limb has at width w for a digit count: the
// remainder, with a remainder of 0 counted as a full limb.
int topLimbDigits(int digitCount, int w) {
  const int r = digitCount % w;
  return r == 0 ? w : r;
}

}  // namespace

int chooseLimbWidth(int digitCount) {
  assert(digitCount >= 1);
  int width = 6;
  int best = topLimbDigits(digitCount, 6);
  if (topLimbDigits(digitCount, 5) > best) {
    width = 5;
    best = topLimbDigits(digitCount, 5);
  }
  if (topLimbDigits(digitCount, 7) >= best) width = 7;
  return width;
}

double limbBaseFor(int width) {
  assert(width >= 5 && width <= 7);
  double base = 1;
  for (int k = 0; k < width; ++k) base *= 10;
  return base;
}

void clearLimbs(LimbNumber& x) {
  x.limb.fill(0);
  x.topIndex = 0;
}

void clearChunkTexts(ChunkTexts& chunks) {
  for (auto& chunk : chunks) chunk.clear();
}

int limbsFromText(std::string_view text, int width, LimbNumber& x, ChunkTexts& chunks) {
  const int length = static_cast<int>(text.size());
  assert(width >= 5 && width <= 7);
  assert(length > width && length <= kLimbSlots * width);
  const int top = (length + width - 1) / width - 1;
  for (int i = top; i >= 0; --i) {
    // Limb i takes the w characters that end (i * w) characters before the
    // end of the text; the top limb takes what is left at the front.
    const int end = length - i * width;
    const int begin = i == top ? 0 : end - width;
    chunks[static_cast<std::size_t>(i)].assign(
        text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
    double value = 0;
    for (int c = begin; c < end; ++c) {
      const char digit = text[static_cast<std::size_t>(c)];
      assert(digit >= '0' && digit <= '9');
      value = value * 10 + (digit - '0');
    }
    x[i] = value;
  }
  x.topIndex = top;
  return top;
}

namespace {

// Writes the decimal digits of a limb (a whole number below 10^width) into
// `chunk`, with leading zeros up to `width` characters when `padded`.
void writeChunk(double limb, int width, bool padded, std::string& chunk) {
  assert(limb >= 0 && limb < limbBaseFor(width) && limb == std::floor(limb));
  char digits[8];
  int at = 8;
  auto value = static_cast<long>(limb);
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (padded) {
    while (at > 8 - width) digits[--at] = '0';
  }
  chunk.assign(digits + at, static_cast<std::size_t>(8 - at));
}

}  // namespace

void limbsToText(const LimbNumber& x, int top, int width, ChunkTexts& chunks, std::string& text) {
  assert(width >= 5 && width <= 7);
  assert(top >= 0 && top < kLimbSlots);
  text.clear();
  for (int i = top; i >= 0; --i) {
    auto& chunk = chunks[static_cast<std::size_t>(i)];
    writeChunk(x[i], width, i != top, chunk);
    text.append(chunk);
  }
}

}  // namespace primi::reference
