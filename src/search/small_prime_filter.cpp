#include "search/small_prime_filter.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace primi {

namespace {

// The numbers of a window span this much: the distance the base moves.
constexpr std::uint32_t kWindowSpan = 2 * kFilterWindow;

// The odd primes below 2^16 and below 2^17: what candidates of fewer than 20
// and of fewer than 100 digits use.
constexpr int kOddPrimesBelowTwoTo16 = 6541;
constexpr int kOddPrimesBelowTwoTo17 = 12250;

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

void SmallPrimeFilter::sieveTable(int wanted) {
  // A sieve of Eratosthenes over the odd numbers below the bound, in segments of one byte per odd
  // number that stay in the first-level cache. A byte is written without being read, so the strikes
  // of a small prime do not wait for each other as the bits of one word would. The primes 3 to 13,
  // half of all strikes, come with a copy of their pattern, which repeats every 3 * 5 * 7 * 11 * 13
  // odd numbers.
  constexpr std::uint32_t kOddNumbers = kFilterPrimeBound / 2;
  constexpr std::uint32_t kSegment = 1u << 15;  // odd numbers per segment
  constexpr std::uint32_t kPeriod = 3 * 5 * 7 * 11 * 13;
  static_assert(kOddNumbers % kSegment == 0 && kSegment % 8 == 0);
  // pattern[k] for the odd number 2k + 1, over a period and one segment more,
  // so that a segment is one copy from the offset of its first number.
  std::array<std::uint8_t, kPeriod + kSegment> pattern{};
  for (const std::uint32_t p : {3u, 5u, 7u, 11u, 13u}) {
    for (std::uint32_t k = p / 2; k < pattern.size(); k += p) pattern[k] = 1;
  }
  // The other sieving primes: those with p^2 below the bound, all below 2^9,
  // by trial division; next[i] = (m - 1) / 2 for the first odd multiple m of
  // sieving[i] from the next segment on, and from p^2 on.
  constexpr std::uint32_t kRootBound = 1u << 9;
  static_assert(kRootBound * kRootBound == kFilterPrimeBound);
  std::array<std::uint32_t, 256> sieving{};
  std::array<std::uint32_t, 256> next{};
  int sievingCount = 0;
  for (std::uint32_t p = 17; p < kRootBound; p += 2) {
    bool prime = true;
    for (std::uint32_t q = 3; q * q <= p && prime; q += 2) prime = p % q != 0;
    if (!prime) continue;
    // (m - 1) / 2 = (p - 1) / 2 modulo p for the odd multiples m of p.
    const std::uint32_t first = tableLow_ + (p / 2 + p - tableLow_ % p) % p;
    sieving[static_cast<std::size_t>(sievingCount)] = p;
    next[static_cast<std::size_t>(sievingCount++)] = std::max(first, (p * p) / 2);
  }
  std::array<std::uint8_t, kSegment> struck{};
  int count = tableCount_;
  for (std::uint32_t low = tableLow_; count < wanted; low += kSegment) {
    assert(low < kOddNumbers);
    std::memcpy(struck.data(), &pattern[low % kPeriod], kSegment);
    if (low == 0) {
      // 1 is not prime; 3 to 13 are, though their pattern strikes them.
      struck[0] = 1;
      for (const std::uint32_t p : {3u, 5u, 7u, 11u, 13u}) struck[p / 2] = 0;
    }
    for (int i = 0; i < sievingCount; ++i) {
      const auto slot = static_cast<std::size_t>(i);
      const std::uint32_t p = sieving[slot];
      std::uint32_t m = next[slot] - low;
      for (; m < kSegment; m += p) struck[m] = 1;
      next[slot] = low + m;
    }
    // Eight bytes at a time: the low bit of each open byte is 0.
    for (std::uint32_t j = 0; j < kSegment; j += 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, &struck[j], sizeof bytes);
      for (std::uint64_t open = ~bytes & 0x0101010101010101u; open != 0; open &= open - 1) {
        assert(count < kFilterPrimeCount);
        const std::uint32_t k = low + j + static_cast<std::uint32_t>(std::countr_zero(open)) / 8;
        primes_[static_cast<std::size_t>(count++)] = 2 * k + 1;
      }
    }
    tableLow_ = low + kSegment;
  }
  assert(count == kFilterPrimeCount || tableLow_ < kOddNumbers);
  tableCount_ = count;
}

int SmallPrimeFilter::primesFor(int digitCount) {
  // A step costs the same with every count of primes; what more primes cost
  // is one pass over them per window and per list, against the first witness
  // tests they save, whose cost grows with the digit count: the odd primes
  // below 2^16 up to 19 digits, below 2^17 up to 99, below 2^18 above.
  if (digitCount < 20) return kOddPrimesBelowTwoTo16;
  if (digitCount < 100) return kOddPrimesBelowTwoTo17;
  return kFilterPrimeCount;
}

void SmallPrimeFilter::start(const std::uint64_t* x, int n, int primesUsed) {
  assert(primesUsed >= 1 && primesUsed <= kFilterPrimeCount && n >= 1);
  if (primesUsed > tableCount_) sieveTable(primesUsed);
  int i = 0;
  for (; i + kGroup <= primesUsed; i += kGroup) {
    const auto slot = static_cast<std::size_t>(i);
    residuesOf<kGroup>(x, n, &primes_[slot], &residues_[slot]);
  }
  for (; i < primesUsed; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    residuesOf<1>(x, n, &primes_[slot], &residues_[slot]);
  }
  primesUsed_ = primesUsed;
  position_ = 0;
  windowsFromStart_ = 0;
  sieveWindow();
}

void SmallPrimeFilter::advance(std::uint32_t delta) {
  assert(delta == 2 || delta == 4);
  position_ += static_cast<int>(delta / 2);
  if (position_ >= kFilterWindow) {
    position_ -= kFilterWindow;
    moveBase(1);
  }
}

void SmallPrimeFilter::retreat(std::uint32_t distance) {
  assert(distance % 2 == 0);
  const std::int64_t position = position_ - static_cast<std::int64_t>(distance / 2);
  // Whole windows down, rounded towards minus infinity.
  const std::int64_t windows =
      position >= 0 ? 0 : -((-position + kFilterWindow - 1) / kFilterWindow);
  position_ = static_cast<int>(position - windows * kFilterWindow);
  if (windows != 0) moveBase(static_cast<int>(windows));
}

std::uint32_t SmallPrimeFilter::residue(int i) const {
  assert(i >= 0 && i < primesUsed_);
  const std::uint64_t p = primes_[static_cast<std::size_t>(i)];
  return static_cast<std::uint32_t>(
      (residues_[static_cast<std::size_t>(i)] + 2 * static_cast<std::uint64_t>(position_)) % p);
}

void SmallPrimeFilter::moveBase(int windows) {
  windowsFromStart_ += windows;
  assert(windowsFromStart_ >= 0);
  const std::uint32_t count =
      windows >= 0 ? static_cast<std::uint32_t>(windows) : static_cast<std::uint32_t>(-windows);
  for (int i = 0; i < primesUsed_; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const std::uint32_t p = primes_[slot];
    const std::uint32_t span =
        count == 1 && p > kWindowSpan
            ? kWindowSpan
            : static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * kWindowSpan % p);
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
  composite_.fill(0);
  constexpr auto kWindow = static_cast<std::uint32_t>(kFilterWindow);
  for (int i = 0; i < primesUsed_; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const std::uint32_t p = primes_[slot];
    const std::uint32_t r = residues_[slot];
    std::uint32_t j = r == 0 ? 0 : p - r;
    if (j % 2 == 1) j += p;
    j /= 2;
    if (p >= kWindow) {
      composite_[std::min(j, kWindow)] = 1;
      continue;
    }
    for (; j < kWindow; j += p) composite_[j] = 1;
  }
}

}  // namespace primi
