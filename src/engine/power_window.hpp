// The window widths of the powers a^d of the scalar and vector forms, from the
// bit count of d alone. Every width makes the same squarings; the widths
// differ in the products of the table and of the windows.
#pragma once

namespace primi {

// Sliding windows of at most maxWidth bits, each ending in a bit 1: width w
// adds 2^(w - 1) products for its table of odd powers (with the square of the
// base) and about one product per w + 1 bits; width 1 needs no table.
constexpr int slidingWindowWidth(int bits, int maxWidth) {
  int best = 1;
  int bestCost = bits / 2;
  for (int w = 2; w <= maxWidth; ++w) {
    const int cost = (1 << (w - 1)) + bits / (w + 1);
    if (cost < bestCost) {
      best = w;
      bestCost = cost;
    }
  }
  return best;
}

// Fixed windows of w bits (a different cost model: the form with a candidate
// in each lane reads every power of its table, as lanes cannot branch apart):
// one product per w bits and 2^w - 2 for the table of all powers.
constexpr int fixedWindowWidth(int bits, int maxWidth) {
  int best = 1;
  int bestCost = bits;
  for (int w = 2; w <= maxWidth; ++w) {
    const int cost = (bits + w - 1) / w + (1 << w) - 2;
    if (cost < bestCost) {
      best = w;
      bestCost = cost;
    }
  }
  return best;
}

}  // namespace primi
