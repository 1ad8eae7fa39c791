#include "small/odd_divisors.hpp"

#include <cassert>

namespace primi {

OddPrimeTable::OddPrimeTable() {
  // Writes prime[0..count-1]. The odd numbers below kPrimeTableBound are
  // sieved in segments of 2^16 by the odd primes up to 2^10, which the first
  // segment finds: each prime found there strikes its own multiples in it
  // before the scan reaches them.
  constexpr std::uint32_t kSegment = 1u << 16;  // odd numbers per segment
  std::array<bool, kSegment> composite{};
  for (std::uint32_t low = 1; low < kPrimeTableBound; low += 2 * kSegment) {
    // Slot k stands for low + 2k.
    const std::uint32_t end = low + 2 * kSegment;
    composite.fill(false);
    for (int i = 0; i < count; ++i) {
      const auto p = static_cast<std::uint32_t>(prime[static_cast<std::size_t>(i)]);
      if (p * p >= end) break;
      // The first odd multiple of p from max(p^2, low) on.
      std::uint32_t m = p * p >= low ? p * p : low + (p - low % p) % p;
      if (m % 2 == 0) m += p;
      for (; m < end; m += 2 * p) composite[(m - low) / 2] = true;
    }
    for (std::uint32_t k = 0; k < kSegment; ++k) {
      const std::uint32_t n = low + 2 * k;
      if (n < 3 || n >= kPrimeTableBound || composite[k]) continue;
      if (low == 1 && std::uint64_t{n} * n < end) {
        for (std::uint32_t m = n * n; m < end; m += 2 * n) composite[(m - low) / 2] = true;
      }
      assert(count < kPrimeTableSlots - 8);
      prime[static_cast<std::size_t>(count)] = n;
      ++count;
    }
  }
}

const OddPrimeTable& oddPrimeTable() {
  static const OddPrimeTable table;
  return table;
}

}  // namespace primi
