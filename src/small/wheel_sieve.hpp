// A segmented sieve of Eratosthenes on the wheel of 30: one bit for each
// number coprime to 30, eight to a byte, so that byte i of a segment from low
// (a multiple of 30) stands for low + 30 i + 1, 7, 11, 13, 17, 19, 23 and 29,
// in its bits 0 to 7. The primes 7 to 67 are struck out by copying in
// patterns of their multiples; every larger sieving prime keeps the byte of
// its next multiple and its place on the wheel from one segment to the next.
// The sieving primes are found by the same sieve as far as segments need them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace primi {

// The numbers a byte of the segment stands for.
inline constexpr int kWheelSpan = 30;

// Bytes per segment: a segment fills a first-level data cache of 32 KB, with
// the offsets of the sieving primes streaming past it.
inline constexpr int kSegmentBytes = 1 << 15;
inline constexpr int kSegmentWords = kSegmentBytes / 8;

// The sieving primes: every odd prime below this bound, enough to sieve
// completely every segment that ends below its square (2^40).
inline constexpr std::uint32_t kSievingPrimeBound = 1u << 20;
// The number of odd primes below kSievingPrimeBound.
inline constexpr int kSievingPrimeCount = 82024;
// The largest prime the patterns strike out.
inline constexpr std::uint32_t kLargestPatternPrime = 67;

// The number of bit b (0 to 63) of a segment word, counted from the word's
// first number: 30 (b / 8) + the residue of b % 8.
inline constexpr std::array<std::uint8_t, 64> kWheelBitValue = [] {
  constexpr std::array<std::uint8_t, 8> residues = {1, 7, 11, 13, 17, 19, 23, 29};
  std::array<std::uint8_t, 64> values{};
  for (int b = 0; b < 64; ++b) {
    values[static_cast<std::size_t>(b)] =
        static_cast<std::uint8_t>(30 * (b / 8) + residues[static_cast<std::size_t>(b % 8)]);
  }
  return values;
}();

class WheelSieve {
 public:
  // The tables of sieving primes are written before they are read.
  WheelSieve() = default;

  // The next segment sieved begins at the multiple of 30 at or below `first`
  // (7 <= first < 2^53), and no number below `first` is ever alive.
  void startAt(std::uint64_t first);

  // The number of bit 0's byte 0 of the next segment, a multiple of 30.
  std::uint64_t nextLow() const { return nextLow_; }

  // Sieves the next segment, of bytes (1 <= bytes <= kSegmentBytes) standing
  // for the numbers nextLow() .. nextLow() + 30 bytes - 1 (all below 2^53 +
  // 30), by every prime p <= max(limit, 67) (limit <= kSievingPrimeBound); the
  // segment after it becomes the next one. Afterwards a number n of the
  // segment is alive exactly when n >= first, n is coprime to 30, n > 1 and no
  // prime p <= max(limit, 67) other than n itself divides n, provided that
  // every p <= limit has p^2 <= nextLow() + 30 bytes - 1 or p <= 2^14. The
  // words from wordCount() on and the bits past the segment are 0.
  void sieveNext(int bytes, std::uint32_t limit);

  // The segment last sieved: its first number (a multiple of 30), and its
  // words, word w standing for low() + 240 w + kWheelBitValue[bit].
  std::uint64_t low() const { return low_; }
  int wordCount() const { return wordCount_; }
  std::uint64_t word(int w) const {
    std::uint64_t value;
    std::memcpy(&value, segment_.data() + 8 * w, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
  }

  // The sieving primes found so far: prime(0) = 3, prime(1) = 5, ...
  int primeCount() const { return primeCount_; }
  std::uint32_t prime(int i) const { return primes_[static_cast<std::size_t>(i)]; }

  // A sieving prime p = 30 a + r on the sieve: the byte of its next multiple
  // p q (q coprime to 30, q >= p) counted from the next segment's byte 0, and
  // wheel = a << 6 | (the place of r among the residues) << 3 | (the place of
  // q mod 30 among them).
  struct SievingPrime {
    std::uint32_t index;
    std::uint32_t wheel;
  };

 private:
  // Appends to primes_ the odd primes from primesBelow_ on until it holds
  // every odd prime up to limit (< kSievingPrimeBound).
  void findPrimesUpTo(std::uint32_t limit);
  // Writes into segment_[0..bytes-1] the patterns for the bytes from byte
  // number `firstByte` (= low / 30) on: every bit of a number with a prime
  // factor from 7 to 67 is 0.
  void copyPatterns(std::uint64_t firstByte, int bytes);
  // Sets the bits of the patterns' primes that lie in low .. end - 1 again.
  void restorePatternPrimes(std::uint64_t low, std::uint64_t end);
  // Strikes out of segment_[0..bytes-1] the multiples of the prime on s, from
  // its next one on; s moves on to the first multiple past the segment.
  static void crossOff(std::uint8_t* segment, std::uint32_t bytes, SievingPrime& s);

  std::uint64_t nextLow_ = 0;
  std::uint64_t first_ = 7;
  std::uint64_t low_ = 0;
  int wordCount_ = 0;
  int primeCount_ = 0;
  std::uint32_t primesBelow_ = 3;  // primes_ holds every odd prime below it
  // sieving_[kFirstSieving..active_-1]: the primes from 71 on that the last
  // segment was sieved by, on the sieve for the next segment.
  int active_ = 0;

  alignas(64) std::array<std::uint8_t, kSegmentBytes> segment_;
  std::array<std::uint32_t, kSievingPrimeCount> primes_;
  std::array<SievingPrime, kSievingPrimeCount> sieving_;
};

}  // namespace primi
