#include "search/small_prime_filter.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

namespace primi {

namespace {

// The odd primes below the bound, worked out by the compiler: a sieve of
// Eratosthenes over the odd numbers, 2k + 1 at k. In the program's read-only
// data a list reads the primes it uses, and nothing is sieved as it runs.
struct PrimeTable {
  std::uint32_t prime[kFilterPrimeCount];
};

constexpr PrimeTable sievePrimes() {
  constexpr std::uint32_t kOdd = kFilterPrimeBound / 2;
  bool composite[kOdd] = {};
  for (std::uint32_t k = 1; (2 * k + 1) * (2 * k + 1) < kFilterPrimeBound; ++k) {
    if (composite[k]) continue;
    const std::uint32_t p = 2 * k + 1;
    for (std::uint32_t m = p * p / 2; m < kOdd; m += p) composite[m] = true;
  }
  PrimeTable table{};
  int count = 0;
  for (std::uint32_t k = 1; k < kOdd; ++k) {
    if (!composite[k]) table.prime[count++] = 2 * k + 1;
  }
  return table;
}

constexpr PrimeTable kPrimes = sievePrimes();
static_assert(kPrimes.prime[0] == 3 && kPrimes.prime[kFilterPrimeCount - 1] == 262139);

// A whole number congruent to v mod p with |result| < p, for a whole v with
// |v| below 2^48 and p below 2^20, in doubles, with inverse = 1 / p rounded:
// every value is a whole number below 2^53 and so exact, but for v * inverse,
// whose error stays below 2^-4; rounded to the nearest whole number (by
// adding and taking away 1.5 * 2^52) it gives q with |v - q p| < p. Signed
// residues need no correction, so nothing here branches: the corrections of
// residues kept below p went either way at random and cost a mispredicted
// branch each.
double reduced(double v, double p, double inverse) {
  constexpr double kRound = 0x1.8p52;
  const double q = (v * inverse + kRound) - kRound;
  return v - q * p;
}

// Reads x[0..n-1] (64-bit words) and p[0..kLanes-1]; writes residues[j] = x
// mod p[j]. The words go in halves of 32 bits from the top: with |r| and
// |2^32 mod p| below p, |r (2^32 mod p) + half| stays below 2^36 + 2^32. The
// primes go side by side: their chains of reductions do not wait for each
// other.
template <int kLanes>
void residuesOf(const std::uint64_t* x, int n, const std::uint32_t* p, std::uint32_t* residues) {
  constexpr double kTwoTo32 = 4294967296.0;
  double prime[kLanes];
  double inverse[kLanes];
  double radix[kLanes];
  double r[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    prime[j] = p[j];
    inverse[j] = 1.0 / prime[j];
    radix[j] = reduced(kTwoTo32, prime[j], inverse[j]);
    r[j] = 0;
  }
  for (int k = n - 1; k >= 0; --k) {
    const auto high = static_cast<double>(x[k] >> 32);
    const auto low = static_cast<double>(x[k] & 0xFFFFFFFFu);
    for (int j = 0; j < kLanes; ++j) {
      r[j] = reduced(r[j] * radix[j] + high, prime[j], inverse[j]);
      r[j] = reduced(r[j] * radix[j] + low, prime[j], inverse[j]);
    }
  }
  for (int j = 0; j < kLanes; ++j) {
    const auto signedResidue = static_cast<std::int32_t>(r[j]);
    residues[j] =
        static_cast<std::uint32_t>(signedResidue < 0 ? signedResidue + p[j] : signedResidue);
  }
}

// Primes taken side by side.
constexpr int kGroup = 8;

}  // namespace

namespace {

// The candidates a list is expected to take: near 10^(digits - 1) about one
// number in ln(10) digits is prime, and 2 numbers in 5 are candidates (odd,
// not ending in 5). Longer lists are taken as this long: their windows and
// their primes are those of the longest.
double expectedCandidates(int digitCount, double primesWanted) {
  const double wanted = std::clamp(primesWanted, 1.0, 1e6);
  return wanted * 0.4 * 2.302585 * digitCount;
}

}  // namespace

int SmallPrimeFilter::primesFor(int digitCount, double primesWanted) {
  // A step costs the same with every count of primes; what more primes cost
  // is their residues once per list and one pass over them per window,
  // against the first witness tests they save. The primes up to a bound b
  // take out about C / (b ln b) more of C candidates per prime added, each a
  // first test saved, whose cost against a prime's grows with the digits:
  // the bound where the two meet, b ln b = kFilterGain C digits, measured
  // from lists of 1 to 2000 primes of 13 to 250 digits (the times vary
  // little near it).
  const double gain = kFilterGain * expectedCandidates(digitCount, primesWanted) * digitCount;
  int count = kMinFilterPrimes;
  while (count < kFilterPrimeCount) {
    const double p = kPrimes.prime[count];
    if (p * std::log(p) > gain) break;
    count = std::min(kFilterPrimeCount, count + count / 8 + 1);
  }
  return count;
}

int SmallPrimeFilter::windowFor(int digitCount, double primesWanted) {
  // The odd numbers the list is expected to span (5 for every 4 candidates),
  // rounded up to a power of two: a window costs a pass over the primes and
  // its bytes, so one much longer than the list costs more than the second
  // window a list longer than expected takes (measured from 1 to 2000 primes
  // of 13 to 250 digits).
  const double odd = 1.25 * expectedCandidates(digitCount, primesWanted);
  int window = kMinFilterWindow;
  while (window < kFilterWindow && window < odd) window *= 2;
  return window;
}

void SmallPrimeFilter::start(const std::uint64_t* x, int n, int primesUsed, int window) {
  assert(primesUsed >= 1 && primesUsed <= kFilterPrimeCount && n >= 1);
  assert(window >= 1 && window <= kFilterWindow && (window & (window - 1)) == 0);
  int i = 0;
  for (; i + kGroup <= primesUsed; i += kGroup) {
    const auto slot = static_cast<std::size_t>(i);
    residuesOf<kGroup>(x, n, &kPrimes.prime[slot], &residues_[slot]);
  }
  for (; i < primesUsed; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    residuesOf<1>(x, n, &kPrimes.prime[slot], &residues_[slot]);
  }
  primesUsed_ = primesUsed;
  window_ = window;
  position_ = 0;
  windowsFromStart_ = 0;
  sieveWindow();
}

void SmallPrimeFilter::retreat(std::uint32_t distance) {
  assert(distance % 2 == 0);
  const std::int64_t position = position_ - static_cast<std::int64_t>(distance / 2);
  // Whole windows down, rounded towards minus infinity.
  const std::int64_t windows = position >= 0 ? 0 : -((-position + window_ - 1) / window_);
  position_ = static_cast<int>(position - windows * window_);
  if (windows != 0) moveBase(static_cast<int>(windows));
}

std::uint32_t SmallPrimeFilter::residue(int i) const {
  assert(i >= 0 && i < primesUsed_);
  const std::uint64_t p = kPrimes.prime[i];
  return static_cast<std::uint32_t>(
      (residues_[static_cast<std::size_t>(i)] + 2 * static_cast<std::uint64_t>(position_)) % p);
}

void SmallPrimeFilter::moveBase(int windows) {
  windowsFromStart_ += windows;
  assert(windowsFromStart_ >= 0);
  // The numbers of a window span this much: the distance the base moves.
  const auto windowSpan = static_cast<std::uint32_t>(2 * window_);
  const std::uint32_t count =
      windows >= 0 ? static_cast<std::uint32_t>(windows) : static_cast<std::uint32_t>(-windows);
  for (int i = 0; i < primesUsed_; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const std::uint32_t p = kPrimes.prime[i];
    const std::uint32_t span =
        count == 1 && p > windowSpan
            ? windowSpan
            : static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * windowSpan % p);
    std::uint32_t r = residues_[slot];
    if (windows >= 0) {
      r += span;
      if (r >= p) r -= p;
    } else {
      r = r >= span ? r - span : r + p - span;
    }
    residues_[slot] = r;
  }
  sieveWindow();
}

void SmallPrimeFilter::sieveWindow() {
  // The first number of the window that p divides is base + 2j with 2j = -r (mod p): j = (p - r) /
  // 2 when p - r is even, (2p - r) / 2 when it is odd. A strike is a byte written without being
  // read, so the strikes of a small prime do not wait for each other. A prime beyond the window's
  // length strikes it at most once: the strike of j past the window goes to the spare slot, which
  // spares a branch that would go either way.
  const auto window = static_cast<std::uint32_t>(window_);
  std::memset(composite_.data(), 0, window + 1);
  for (int i = 0; i < primesUsed_; ++i) {
    const std::uint32_t p = kPrimes.prime[i];
    const std::uint32_t r = residues_[static_cast<std::size_t>(i)];
    std::uint32_t j = r == 0 ? 0 : p - r;
    if (j % 2 == 1) j += p;
    j /= 2;
    if (p >= window) {
      composite_[std::min(j, window)] = 1;
      continue;
    }
    for (; j < window; j += p) composite_[j] = 1;
  }
}

}  // namespace primi
