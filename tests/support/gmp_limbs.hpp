// GMP as the independent oracle for the limb arithmetic: conversions between
// limb numbers and mpz_t at a given base, and seeded operand generators that
// favour the limb values where carries and borrows happen (0, 1, B - 1) and the
// decimal runs of 9s and 0s.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <random>
#include <string>

#include "reference/limb_number.hpp"
#include "reference/working_numbers.hpp"
#include "support/mpz.hpp"

namespace primi::testing {

// value = x[0..top] at base B (limbs need not be below B, but must be whole
// numbers of magnitude below 2^53).
void limbsToMpz(mpz_ptr value, const reference::LimbNumber& x, int top, double base);
Mpz limbsValue(const reference::LimbNumber& x, int top, double base);

// Writes the limbs of value >= 0 at base B into x[0..top] and gives top, the
// index of the highest non-zero limb (0 for the value 0); slots above top are
// not written.
int mpzToLimbs(mpz_srcptr value, double base, reference::LimbNumber& x);

// As mpzToLimbs, but writes exactly x[0..top], with zeros above the highest
// non-zero limb; the value must fit.
void mpzToLimbsAt(mpz_srcptr value, double base, int top, reference::LimbNumber& x);

// Sets x[from..to] to `fill` (0.5 marks a slot that must not be read).
void fillLimbs(reference::LimbNumber& x, int from, int to, double fill);

// Whether every limb of x[from..to] is 0.
bool limbsAreZero(const reference::LimbNumber& x, int from, int to);

// The set-up of one candidate from its decimal text (odd, 13 to 251 digits,
// no leading zero) up to the split: width and base, the clearing, the limbs of
// p and p - 1 in w.oddPart.
void setUpCandidateLimbs(reference::WorkingNumbers& w, const std::string& text);

// The whole set-up of one candidate, as the search makes it: the above, then
// the split p - 1 = 2^s * d and the bits of d.
void setUpCandidate(reference::WorkingNumbers& w, const std::string& text);

// Operand generators over one seeded engine.
class LimbRandom {
 public:
  explicit LimbRandom(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t below(std::uint64_t n);  // uniform in 0 to n - 1
  bool chance(int percent);

  // A limb uniform in 0 to B - 1.
  double limb(double base);
  // A limb drawn from 0, 1, B - 1 and uniform values, a quarter each.
  double carryHeavyLimb(double base);

  // Fills x[0..top]: uniform limbs, or carry-heavy ones when carryHeavy.
  void fillLimbs(reference::LimbNumber& x, int top, double base, bool carryHeavy);

  // A decimal text of `digits` digits without a leading zero; when carryHeavy,
  // made of runs of 9s, runs of 0s and random digits.
  std::string digitText(int digits, bool carryHeavy);

  // A random integer of exactly `digits` decimal digits (carry-heavy as above).
  Mpz number(int digits, bool carryHeavy);

  std::mt19937_64& engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace primi::testing
