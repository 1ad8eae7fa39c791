// Candidates with a small odd prime factor, recognised before the witness
// tests. The filter keeps the residues of one number, the base, modulo the odd
// primes in use (the first ones below 2^18, as many as the list pays for), and
// from them sieves the odd numbers of a window from the base up: each prime in
// use marks the numbers of the window it divides.
// A candidate is then one byte of the window; a step moves along the window,
// and past its end the window moves on by its length, the residues with it.
// So a step costs next to nothing whatever the count of primes, and each
// window costs one pass over the primes and one mark per multiple.
//
// Every candidate has 13 digits or more, far above every prime of the table,
// so a candidate that one of them divides is composite.
#pragma once

#include <array>
#include <cstdint>

#include "platform/cpu_features.hpp"
#include "primes/odd_primes.hpp"

namespace primi {

// The filter's primes: the first ones of the table of odd primes, as many
// as a list uses, up to all of them.
inline constexpr int kFilterPrimeCount = kOddPrimeTableCount;
// The fewest primes a list uses.
inline constexpr int kMinFilterPrimes = 64;
// Odd numbers per window: at most, and at least.
inline constexpr int kFilterWindow = 1 << 15;
inline constexpr int kMinFilterWindow = 1 << 9;
// The weight of a candidate's first witness test against the residues and
// the sieving of a prime, per digit: see primesFor.
inline constexpr double kFilterGain = 3;

class SmallPrimeFilter {
 public:
  // Works out the residues in 512-bit vectors where `cpu` has them.
  explicit SmallPrimeFilter(const CpuFeatures& cpu = kPortableOnly);

  // The number of primes, from 3 on, in use for a list from a start of
  // `digitCount` digits that wants `primesWanted` primes: more for longer
  // lists and larger candidates.
  static int primesFor(int digitCount, double primesWanted);

  // The odd numbers of a window for such a list (a power of two from
  // kMinFilterWindow to kFilterWindow): about what the list is expected to
  // span, with room to spare.
  static int windowFor(int digitCount, double primesWanted);

  // Reads x[0..n-1], 64-bit words least significant first, n >= 1, x odd;
  // makes x the base and the current number, with the residues of x modulo
  // the first primesUsed odd primes (1 <= primesUsed <= kFilterPrimeCount)
  // and the window of `window` odd numbers (a power of two up to
  // kFilterWindow) from x on.
  void start(const std::uint64_t* x, int n, int primesUsed, int window);

  // Moves on by delta (2 or 4, as a step of the candidate does). Inline:
  // every candidate of a list takes one.
  void advance(std::uint32_t delta) {
    position_ += static_cast<int>(delta / 2);
    if (position_ >= window_) {
      position_ -= window_;
      moveBase();
    }
  }

  // Whether one of the primes in use divides the current number.
  bool hasSmallFactor() const { return composite_[static_cast<std::size_t>(position_)] != 0; }

 private:
  // Moves the base on by one window: residues_[0..primesUsed_-1] become
  // (residue + 2 window_) mod p, and the window is sieved again.
  void moveBase();
  // From residues_[0..primesUsed_-1], sets composite_[j] for the numbers
  // base + 2j, 0 <= j < window_, that a prime in use divides.
  void sieveWindow();

  // The arrays are written before they are read, and only as far as the
  // list uses them.
  std::array<std::uint32_t, kFilterPrimeCount> residues_;  // the base's
  // One byte per number of the window, and a spare one past it.
  std::array<std::uint8_t, kFilterWindow + 1> composite_;
  bool vectors_ = false;
  int primesUsed_ = 0;
  int window_ = kFilterWindow;
  int position_ = 0;  // the current number is base + 2 position_
};

}  // namespace primi
