// A segmented sieve of Eratosthenes over the odd numbers: consecutive
// segments of odd numbers, each struck out by the odd primes up to a limit,
// with the sieving primes found by the same sieve as far as segments need
// them.
#pragma once

#include <array>
#include <cstdint>

namespace primi {

// Odd numbers per segment, one byte each: a segment fills a first-level
// cache of 32 KB. Lists take the same time with half or twice as many.
inline constexpr int kSegmentSlots = 1 << 15;

// The sieving primes: every odd prime below this bound, enough to sieve
// completely every segment that ends below its square (2^40).
inline constexpr std::uint32_t kSievingPrimeBound = 1u << 20;
// The number of odd primes below kSievingPrimeBound.
inline constexpr int kSievingPrimeCount = 82024;

class OddSieve {
 public:
  // The table of sieving primes starts empty and grows as segments need it;
  // the arrays are written before they are read.
  OddSieve() = default;

  // The next segment sieved begins at `low` (odd, >= 3).
  void startAt(std::uint64_t low);

  // The number of slot 0 of the next segment.
  std::uint64_t nextLow() const { return nextLow_; }

  // Sieves the next segment, whose slots[0..slots-1] stand for the odd numbers
  // nextLow() + 2k (1 <= slots <= kSegmentSlots, the last one below 2^53), by
  // every odd prime p <= limit (limit <= kSievingPrimeBound, p^2 <= the last
  // number); the segment after it becomes the next one. Afterwards slot k is
  // alive exactly when its number has no odd prime factor p <= limit with p^2
  // at most the number.
  void sieveNext(int slots, std::uint32_t limit);

  // The first alive slot from k on (0 <= k <= slots of the segment last
  // sieved), or slots when there is none.
  int nextAlive(int k) const;

  // The sieving primes found so far: prime(0) = 3, prime(1) = 5, ...
  int primeCount() const { return primeCount_; }
  std::uint32_t prime(int i) const { return primes_[static_cast<std::size_t>(i)]; }

 private:
  // Appends to primes_ the odd primes from primesBelow_ on until it holds
  // every odd prime up to limit (< kSievingPrimeBound).
  void findPrimesUpTo(std::uint32_t limit);

  // Sets segment_[0..slots-1] alive and the slots after it alive as the end
  // of every scan.
  void fillAlive(int slots);

  std::uint64_t nextLow_ = 3;
  int primeCount_ = 0;
  std::uint32_t primesBelow_ = 3;  // primes_ holds every odd prime below it
  // next_[0..active_-1]: for the first active_ primes, the slot of their next
  // odd multiple counted from the next segment's slot 0.
  int active_ = 0;
  std::array<std::uint32_t, kSievingPrimeCount> primes_;
  std::array<std::uint32_t, kSievingPrimeCount> next_;
  std::array<std::uint8_t, kSegmentSlots + 8> segment_;
};

}  // namespace primi
