#include "support/gmp_limbs.hpp"

#include <cassert>
#include <cmath>
#include <cstdlib>

#include "reference/halving.hpp"

namespace primi::testing {

using reference::chooseLimbWidth;
using reference::kLimbSlots;
using reference::limbBaseFor;
using reference::LimbNumber;
using reference::WorkingNumbers;

namespace {

// Sets value to the whole double d, exactly.
void setWhole(mpz_ptr value, double d) {
  assert(d == std::floor(d) && std::fabs(d) < 9007199254740992.0);
  mpz_set_d(value, d);
}

}  // namespace

void limbsToMpz(mpz_ptr value, const LimbNumber& x, int top, double base) {
  Mpz b;
  Mpz limb;
  setWhole(b, base);
  mpz_set_ui(value, 0);
  for (int i = top; i >= 0; --i) {
    mpz_mul(value, value, b);
    setWhole(limb, x[i]);
    mpz_add(value, value, limb);
  }
}

Mpz limbsValue(const LimbNumber& x, int top, double base) {
  Mpz value;
  limbsToMpz(value, x, top, base);
  return value;
}

int mpzToLimbs(mpz_srcptr value, double base, LimbNumber& x) {
  assert(mpz_sgn(value) >= 0);
  Mpz rest;
  mpz_set(rest, value);
  const auto b = static_cast<unsigned long>(base);
  int top = 0;
  int i = 0;
  do {
    assert(i < kLimbSlots);
    x[i] = static_cast<double>(mpz_fdiv_q_ui(rest, rest, b));
    if (x[i] != 0) top = i;
    ++i;
  } while (mpz_sgn(rest.get()) != 0);
  return top;
}

void mpzToLimbsAt(mpz_srcptr value, double base, int top, LimbNumber& x) {
  assert(mpz_sgn(value) >= 0 && top < kLimbSlots);
  Mpz rest;
  mpz_set(rest, value);
  const auto b = static_cast<unsigned long>(base);
  for (int i = 0; i <= top; ++i) x[i] = static_cast<double>(mpz_fdiv_q_ui(rest, rest, b));
  assert(mpz_sgn(rest.get()) == 0);
}

void fillLimbs(LimbNumber& x, int from, int to, double fill) {
  for (int i = from; i <= to; ++i) x[i] = fill;
}

bool limbsAreZero(const LimbNumber& x, int from, int to) {
  for (int i = from; i <= to; ++i) {
    if (x[i] != 0) return false;
  }
  return true;
}

void setUpCandidateLimbs(WorkingNumbers& w, const std::string& text) {
  w.limbWidth = chooseLimbWidth(static_cast<int>(text.size()));
  w.limbBase = limbBaseFor(w.limbWidth);
  w.clearForSetUp();
  const int top = limbsFromText(text, w.limbWidth, w.candidate, w.chunkText);
  for (int i = top; i >= 1; --i) w.oddPart[i] = w.candidate[i];
  w.oddPart[0] = w.candidate[0] - 1;
}

void setUpCandidate(WorkingNumbers& w, const std::string& text) {
  setUpCandidateLimbs(w, text);
  splitTwoPower(w, std::strtod(text.c_str(), nullptr));
  expandOddPartBits(w);
}

std::uint64_t LimbRandom::below(std::uint64_t n) {
  return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(engine_);
}

bool LimbRandom::chance(int percent) {
  return below(100) < static_cast<std::uint64_t>(percent);
}

double LimbRandom::limb(double base) {
  return static_cast<double>(below(static_cast<std::uint64_t>(base)));
}

double LimbRandom::carryHeavyLimb(double base) {
  switch (below(4)) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return base - 1;
    default:
      return limb(base);
  }
}

void LimbRandom::fillLimbs(LimbNumber& x, int top, double base, bool carryHeavy) {
  for (int i = 0; i <= top; ++i) x[i] = carryHeavy ? carryHeavyLimb(base) : limb(base);
}

std::string LimbRandom::digitText(int digits, bool carryHeavy) {
  std::string text;
  text.reserve(static_cast<std::size_t>(digits));
  while (static_cast<int>(text.size()) < digits) {
    if (!carryHeavy) {
      text.push_back(static_cast<char>('0' + below(10)));
      continue;
    }
    const auto run = static_cast<int>(1 + below(12));
    const char kind = "90r"[below(3)];
    for (int k = 0; k < run && static_cast<int>(text.size()) < digits; ++k) {
      text.push_back(kind == 'r' ? static_cast<char>('0' + below(10)) : kind);
    }
  }
  if (text[0] == '0') text[0] = static_cast<char>('1' + below(9));
  return text;
}

Mpz LimbRandom::number(int digits, bool carryHeavy) {
  return Mpz(digitText(digits, carryHeavy));
}

}  // namespace primi::testing
