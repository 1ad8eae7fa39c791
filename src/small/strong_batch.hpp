// The strong tests of the small search for candidates taken in increasing
// order, sixteen side by side where the processor has AVX-512 IFMA: the test
// to base 2 of sixteen candidates at once, one per lane, and for sixteen of
// those that pass it the strong Lucas test side by side
// (engine/word_vector.hpp). No composite below 2^64 passes both
// (engine/word_primality.hpp): the verdict is that of trial division. A
// candidate is one 52-bit limb below 2^50 and two from there. Without IFMA,
// and below kLucasFrom, each candidate is decided as it comes, by
// isPrimeByStrongTests.
//
// The primes come out in increasing order, each once every candidate below
// it is decided; a candidate waits for at most 31 others.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "engine/witness_engine.hpp"
#include "engine/word_vector.hpp"
#include "platform/cpu_features.hpp"
#include "small/strong_bases.hpp"

namespace primi {

class StrongBatch {
 public:
  // The lanes of one call of the vector form.
  static constexpr int kLanes = kWordLanes;

  explicit StrongBatch(const CpuFeatures& cpu) : vectors_(cpu.avx512ifma) {}

  // Forgets every candidate held: a list starts afresh.
  void clear() {
    held_ = 0;
    passed_ = 0;
  }

  // Takes x (odd, kLargestStrongBase < x < 2^53, above every x taken since
  // clear()) and calls prime(p) for the primes p whose verdicts it now has,
  // in increasing order. Returns true as soon as prime(p) returns true; the
  // candidates held then are dropped.
  template <class Prime>
  bool add(std::uint64_t x, const Prime& prime);

  // Decides every candidate held and calls prime(p) for its primes, in
  // increasing order; returns true as soon as prime(p) returns true.
  template <class Prime>
  bool drain(const Prime& prime);

 private:
  // The test to base 2 of the candidates taken since the last one; those
  // that pass join passed_.
  void testHeld();
  // Decides passed_[0..count-1] (1 <= count <= kLanes), writes its primes
  // to primes[0..n-1] in order, returns n and moves the rest of passed_ down.
  int finishPassed(int count, std::uint64_t* primes);

  template <class Prime>
  bool report(int count, const Prime& prime) {
    std::uint64_t primes[kLanes];
    const int n = finishPassed(count, primes);
    for (int i = 0; i < n; ++i) {
      if (prime(primes[i])) return true;
    }
    return false;
  }

  bool vectors_;
  int held_ = 0;    // candidates taken since the last test to base 2
  int passed_ = 0;  // candidates that passed it, not yet decided
  // value_[i] and form_[i]: the candidates that passed base 2, in order, in
  // [0, passed_), and then those taken since, in [passed_, passed_ + held_).
  std::array<std::uint64_t, 2 * kLanes> value_{};
  std::array<VectorCandidate, 2 * kLanes> form_{};
  BinaryCandidate scratch_{};
};

template <class Prime>
bool StrongBatch::add(std::uint64_t x, const Prime& prime) {
  if (!vectors_ || x < kLucasFrom) {
    assert(held_ == 0 && passed_ == 0);
    return isPrimeByStrongTests(x) && prime(x);
  }
  assert(passed_ + held_ == 0 || x > value_[static_cast<std::size_t>(passed_ + held_ - 1)]);
  value_[static_cast<std::size_t>(passed_ + held_)] = x;
  if (++held_ < kLanes) return false;
  testHeld();
  return passed_ >= kLanes && report(kLanes, prime);
}

template <class Prime>
bool StrongBatch::drain(const Prime& prime) {
  if (held_ > 0) testHeld();
  while (passed_ > 0) {
    if (report(std::min(passed_, kLanes), prime)) return true;
  }
  return false;
}

}  // namespace primi
