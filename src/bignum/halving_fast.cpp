#include "bignum/halving_fast.hpp"

#include <cassert>
#include <cstdint>

namespace primi {

namespace {

// Room for d in words of 32 bits: d < 2^833 has its bits in the bit slots.
constexpr int kMaxOddPartWords = (kBitSlots + 31) / 32;

// A limb number in 64-bit integers, limbs u[0..top] below B, u[top] > 0
// unless the value is 0.
struct IntegerLimbs {
  std::uint64_t u[kMaxCandidateLimbs];
  int top = 0;
};

// Gives the value mod 2^32: the limbs weighted by B^i in wrapping arithmetic.
std::uint32_t lowWord(const IntegerLimbs& n, std::uint64_t base) {
  std::uint32_t sum = 0;
  std::uint32_t weight = 1;
  for (int i = 0; i <= n.top; ++i) {
    sum += static_cast<std::uint32_t>(n.u[i]) * weight;
    weight *= static_cast<std::uint32_t>(base);
  }
  return sum;
}

// Replaces n by floor(n / 2^e) (1 <= e <= 32) and gives n mod 2^e; every
// r * B + u[i] stays below 2^32 * 2^24.
std::uint64_t shiftDown(IntegerLimbs& n, int e, std::uint64_t base) {
  assert(e >= 1 && e <= 32);
  const std::uint64_t mask = (std::uint64_t{1} << e) - 1;
  std::uint64_t r = 0;
  for (int i = n.top; i >= 0; --i) {
    const std::uint64_t z = r * base + n.u[i];
    n.u[i] = z >> e;
    r = z & mask;
  }
  while (n.top > 0 && n.u[n.top] == 0) --n.top;
  return r;
}

}  // namespace

void splitTwoPowerFast(WorkingNumbers& w) {
  const int t = w.candidate.topIndex;
  const std::uint64_t base = static_cast<std::uint64_t>(w.limbBase);
  assert(t >= 1 && t < kMaxCandidateLimbs && w.oddPart[t] >= 1);
  IntegerLimbs n;
  n.top = t;
  for (int i = 0; i <= t; ++i) n.u[i] = static_cast<std::uint64_t>(w.oddPart[i]);
  assert(n.u[0] % 2 == 0);
  int s = 0;
  for (;;) {
    const std::uint32_t low = lowWord(n, base);
    if (low == 0) {
      shiftDown(n, 32, base);
      s += 32;
      continue;
    }
    const int e = __builtin_ctz(low);
    if (e > 0) shiftDown(n, e, base);
    s += e;
    break;
  }
  // Each halving empties at most the top limb, and the one below it is then
  // at least B / 2: the top index the halvings leave is d's true one.
  for (int i = 0; i <= t; ++i) w.oddPart[i] = i <= n.top ? static_cast<double>(n.u[i]) : 0.0;
  for (int i = 0; i <= n.top; ++i) w.oddPartCopy[i] = w.oddPart[i];
  w.oddPartTop = n.top;
  w.twoExponent = s;
}

void expandOddPartBitsFast(WorkingNumbers& w) {
  const int top = w.oddPartTop;
  const std::uint64_t base = static_cast<std::uint64_t>(w.limbBase);
  assert(top >= 0 && top < kMaxCandidateLimbs && w.oddPartCopy[top] >= 1);
  IntegerLimbs n;
  n.top = top;
  for (int i = 0; i <= top; ++i) {
    n.u[i] = static_cast<std::uint64_t>(w.oddPartCopy[i]);
    w.oddPartCopy[i] = 0;
  }
  std::uint32_t words[kMaxOddPartWords];
  int wordCount = 0;
  while (n.top > 0 || n.u[0] != 0) {
    assert(wordCount < kMaxOddPartWords);
    words[wordCount++] = static_cast<std::uint32_t>(shiftDown(n, 32, base));
  }
  const std::uint32_t topWord = words[wordCount - 1];
  const int topBit = 32 * (wordCount - 1) + 31 - __builtin_clz(topWord);
  assert(topBit + 2 < kBitSlots);
  for (int k = 0; k <= topBit; ++k) {
    w.oddPartBits[static_cast<std::size_t>(k)] =
        static_cast<double>((words[k / 32] >> (k % 32)) & 1);
  }
  // The straightforward expansion leaves up to two slots above the top bit at 0.
  w.oddPartBits[static_cast<std::size_t>(topBit + 1)] = 0;
  w.oddPartBits[static_cast<std::size_t>(topBit + 2)] = 0;
  w.oddPartTopBit = topBit;
}

}  // namespace primi
