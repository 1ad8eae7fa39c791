#include "small/odd_sieve.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "platform/limits.hpp"

namespace primi {

namespace {

// The slot, counted from the odd number low, of the first odd multiple of the
// odd p that is at least max(p^2, low).
std::uint64_t firstMultipleSlot(std::uint64_t p, std::uint64_t low) {
  std::uint64_t m = p * p;
  if (m < low) {
    m = low + (p - low % p) % p;
    if (m % 2 == 0) m += p;
  }
  return (m - low) / 2;
}

// Strikes out segment[j], segment[j + p], ... below slots; gives the first
// slot at or past slots.
std::uint64_t strikeFrom(std::uint8_t* segment, std::uint64_t j, std::uint32_t p, int slots) {
  const auto end = static_cast<std::uint64_t>(slots);
  for (; j < end; j += p) segment[j] = 0;
  return j;
}

}  // namespace

void OddSieve::startAt(std::uint64_t low) {
  assert(low % 2 == 1 && low >= 3 && low < kExactIntegerLimit);
  nextLow_ = low;
  active_ = 0;
}

void OddSieve::fillAlive(int slots) {
  std::memset(segment_.data(), 1, static_cast<std::size_t>(slots) + 8);
}

void OddSieve::findPrimesUpTo(std::uint32_t limit) {
  assert(limit < kSievingPrimeBound);
  // At least twice as far as before: a list whose root grows segment by
  // segment adds few blocks, and a short list from a small start finds few
  // primes.
  const std::uint64_t target = std::min<std::uint64_t>(
      kSievingPrimeBound - 1, std::max<std::uint64_t>(limit, 2 * primesBelow_));
  while (primesBelow_ <= target) {
    // A block of the odd numbers from low = primesBelow_ on, in segment_: the
    // primes already found with p^2 up to its last number strike it first;
    // then each alive number is prime, and in the first blocks, where p^2 is
    // still inside, strikes its own multiples before the scan reaches them.
    const std::uint64_t low = primesBelow_;
    const int slots =
        static_cast<int>(std::min<std::uint64_t>(kSegmentSlots, (target - low) / 2 + 1));
    const std::uint64_t last = low + 2 * static_cast<std::uint64_t>(slots - 1);
    fillAlive(slots);
    for (int i = 0; i < primeCount_; ++i) {
      const std::uint32_t p = primes_[static_cast<std::size_t>(i)];
      if (std::uint64_t{p} * p > last) break;
      strikeFrom(segment_.data(), firstMultipleSlot(p, low), p, slots);
    }
    for (int k = nextAlive(0); k < slots; k = nextAlive(k + 1)) {
      const std::uint64_t n = low + 2 * static_cast<std::uint64_t>(k);
      assert(primeCount_ < kSievingPrimeCount);
      primes_[static_cast<std::size_t>(primeCount_++)] = static_cast<std::uint32_t>(n);
      if (n * n <= last) {
        strikeFrom(segment_.data(), firstMultipleSlot(n, low), static_cast<std::uint32_t>(n),
                   slots);
      }
    }
    primesBelow_ = static_cast<std::uint32_t>(last + 2);
  }
}

void OddSieve::sieveNext(int slots, std::uint32_t limit) {
  assert(slots >= 1 && slots <= kSegmentSlots && limit <= kSievingPrimeBound);
  const std::uint64_t low = nextLow_;
  const std::uint64_t last = low + 2 * static_cast<std::uint64_t>(slots - 1);
  assert(last < kExactIntegerLimit && std::uint64_t{limit} * limit <= last);
  // kSievingPrimeBound is even: the primes up to it are those below it.
  if (limit >= primesBelow_) findPrimesUpTo(std::min(limit, kSievingPrimeBound - 1));
  const int used = static_cast<int>(
      std::upper_bound(primes_.begin(), primes_.begin() + primeCount_, limit) - primes_.begin());
  // Primes that join start at their first odd multiple in the segment; primes
  // that leave keep no offset.
  active_ = std::min(active_, used);
  for (; active_ < used; ++active_) {
    const auto i = static_cast<std::size_t>(active_);
    next_[i] = static_cast<std::uint32_t>(firstMultipleSlot(primes_[i], low));
  }
  fillAlive(slots);
  std::uint8_t* segment = segment_.data();
  const auto end = static_cast<std::uint64_t>(slots);
  for (int i = 0; i < used; ++i) {
    const auto at = static_cast<std::size_t>(i);
    next_[at] =
        static_cast<std::uint32_t>(strikeFrom(segment, next_[at], primes_[at], slots) - end);
  }
  nextLow_ = last + 2;
}

int OddSieve::nextAlive(int k) const {
  // Every slot holds 0 or 1, and the slots past the segment hold 1.
  if constexpr (std::endian::native == std::endian::little) {
    for (;; k += 8) {
      std::uint64_t word;
      std::memcpy(&word, segment_.data() + k, sizeof word);
      if (word != 0) return k + std::countr_zero(word) / 8;
    }
  } else {
    while (segment_[static_cast<std::size_t>(k)] == 0) ++k;
    return k;
  }
}

}  // namespace primi
