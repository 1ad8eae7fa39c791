#include "primes/wheel_sieve.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/limits.hpp"
#include "primes/odd_primes.hpp"

namespace primi {

namespace {

// The numbers coprime to 30 in one turn of the wheel, and the first of the
// next turn.
constexpr std::array<std::uint32_t, 9> kWheel = {1, 7, 11, 13, 17, 19, 23, 29, 31};

// The place among the residues of each residue mod 30 (8 for the others).
constexpr std::array<std::uint8_t, 30> kResidueIndex = [] {
  std::array<std::uint8_t, 30> index{};
  index.fill(8);
  for (std::size_t j = 0; j < 8; ++j) index[kWheel[j]] = static_cast<std::uint8_t>(j);
  return index;
}();

// For q mod 30: how far to the next number coprime to 30 (0 when q is).
constexpr std::array<std::uint8_t, 30> kToNextCoprime = [] {
  std::array<std::uint8_t, 30> gap{};
  for (std::uint32_t r = 0; r < 30; ++r) {
    std::uint32_t g = 0;
    while (kResidueIndex[(r + g) % 30] == 8) ++g;
    gap[r] = static_cast<std::uint8_t>(g);
  }
  return gap;
}();

// The multiples p q of a prime p = 30 a + b, q = 30 k + w_j coprime to 30, lie
// in byte p k + a w_j + floor(b w_j / 30) from 0, in the bit of (b w_j) mod
// 30. From the place j on the wheel to the next, the byte moves on by a (w_j+1
// - w_j) + step[j], step[j] = floor(b w_j+1 / 30) - floor(b w_j / 30); within
// one turn of q (p bytes) multiple j lies offset[j] = a (w_j - 1) + floor(b
// w_j / 30) bytes past multiple 0.
struct WheelClass {
  std::array<std::uint8_t, 8> mask;    // the byte's bits but the multiple's
  std::array<std::uint8_t, 8> step;    // the byte's move to the next multiple, past a gaps
  std::array<std::uint8_t, 8> offset;  // offset[j] - a (w_j - 1)
};

constexpr std::array<WheelClass, 8> kClasses = [] {
  std::array<WheelClass, 8> classes{};
  for (std::size_t c = 0; c < 8; ++c) {
    const std::uint32_t b = kWheel[c];
    for (std::size_t j = 0; j < 8; ++j) {
      const std::uint32_t bit = kResidueIndex[b * kWheel[j] % 30];
      classes[c].mask[j] = static_cast<std::uint8_t>(~(1u << bit));
      classes[c].step[j] = static_cast<std::uint8_t>(b * kWheel[j + 1] / 30 - b * kWheel[j] / 30);
      classes[c].offset[j] = static_cast<std::uint8_t>(b * kWheel[j] / 30);
    }
  }
  return classes;
}();

// The gaps of the wheel, w_j+1 - w_j.
constexpr std::array<std::uint32_t, 8> kGap = {6, 4, 2, 4, 2, 4, 6, 2};

// The primes the patterns strike out, a pattern to a group; a pattern's
// period is the product of its group, in bytes (30 is prime to each).
constexpr int kPatternCount = 7;
constexpr std::array<std::array<std::uint32_t, 3>, kPatternCount> kPatternPrimes = {{
    {7, 11, 13},
    {17, 19, 23},
    {29, 31, 1},
    {37, 41, 1},
    {43, 47, 1},
    {53, 59, 1},
    {61, 67, 1},
}};
constexpr std::array<std::uint32_t, kPatternCount> kPatternPeriod = [] {
  std::array<std::uint32_t, kPatternCount> period{};
  for (std::size_t i = 0; i < kPatternCount; ++i) {
    period[i] = kPatternPrimes[i][0] * kPatternPrimes[i][1] * kPatternPrimes[i][2];
  }
  return period;
}();
constexpr std::uint32_t kShortestPeriod =
    *std::min_element(kPatternPeriod.begin(), kPatternPeriod.end());
constexpr std::size_t kPatternBytes = [] {
  std::size_t bytes = 0;
  for (const std::uint32_t period : kPatternPeriod) bytes += 2 * period;
  return bytes;
}();

// The patterns, one after the other, each twice over so that a run of up to
// its period can be read from any place in its first period: byte i, bit k
// of a pattern stands for 30 i + w_k, which a prime p of its group divides
// for i = -w_k / 30 mod p, every p bytes. A plain array, every byte written
// in order before the strikes: the compiler evaluates it in a third of the
// time it took as a std::array built from zeros.
struct PatternBytes {
  std::uint8_t bytes[kPatternBytes];
  constexpr const std::uint8_t* data() const { return bytes; }
};

constexpr PatternBytes kPatterns = [] {
  PatternBytes patterns;
  std::uint8_t* const bytes = patterns.bytes;
  std::size_t start = 0;
  for (std::size_t g = 0; g < kPatternCount; ++g) {
    const std::uint32_t period = kPatternPeriod[g];
    for (std::size_t i = 0; i < period; ++i) bytes[start + i] = 0xFF;
    for (const std::uint32_t p : kPatternPrimes[g]) {
      if (p == 1) continue;
      for (std::uint32_t k = 0; k < 8; ++k) {
        std::uint32_t i = 0;
        while ((30 * i + kWheel[k]) % p != 0) ++i;
        for (; i < period; i += p) bytes[start + i] &= static_cast<std::uint8_t>(~(1u << k));
      }
    }
    for (std::size_t i = 0; i < period; ++i) bytes[start + period + i] = bytes[start + i];
    start += 2 * period;
  }
  return patterns;
}();

// The odd primes up to kLargestPatternPrime: sieving_ starts after them.
constexpr int kFirstSieving = 18;

// The first multiple p q >= max(p^2, low) of the prime p (71 <= p < 2^20) with
// q coprime to 30, on the sieve for the segment from low (a multiple of 30).
WheelSieve::SievingPrime firstMultiple(std::uint32_t p, std::uint64_t low) {
  std::uint64_t q = std::max<std::uint64_t>(p, (low + p - 1) / p);
  q += kToNextCoprime[q % 30];
  const std::uint64_t index = (p * q - low) / kWheelSpan;
  assert(index < (std::uint64_t{1} << 32));
  const std::uint32_t wheel =
      (p / 30) << 6 | std::uint32_t{kResidueIndex[p % 30]} << 3 | kResidueIndex[q % 30];
  return {static_cast<std::uint32_t>(index), wheel};
}

// The mask and the byte's move past a gaps at each of the 64 places (class
// << 3 | j) of a multiple on the wheel.
constexpr std::array<std::uint8_t, 64> kPlaceMask = [] {
  std::array<std::uint8_t, 64> mask{};
  for (std::size_t place = 0; place < 64; ++place)
    mask[place] = kClasses[place >> 3].mask[place & 7];
  return mask;
}();
constexpr std::array<std::uint8_t, 64> kPlaceStep = [] {
  std::array<std::uint8_t, 64> step{};
  for (std::size_t place = 0; place < 64; ++place)
    step[place] = kClasses[place >> 3].step[place & 7];
  return step;
}();

// Strikes out the multiples of the prime on s below bytes one at a time, for
// a prime with few multiples in a segment: a step costs a few additions and
// two loads that do not wait for each other.
inline void crossOffSparse(std::uint8_t* segment, std::uint32_t bytes,
                           WheelSieve::SievingPrime& s) {
  const std::uint32_t a = s.wheel >> 6;
  std::uint32_t place = s.wheel & 63;
  std::uint32_t i = s.index;
  while (i < bytes) {
    segment[i] &= kPlaceMask[place];
    i += a * kGap[place & 7] + kPlaceStep[place];
    place = (place & 56) | ((place + 1) & 7);
  }
  s.index = i - bytes;
  s.wheel = a << 6 | place;
}

// crossOff for a prime of the residue class C with many multiples in the
// segment: single steps up to the start of a turn of q, whole turns of eight
// multiples while all eight fall in the segment, single steps to its end.
template <int C>
void crossOffClass(std::uint8_t* segment, std::uint32_t bytes, WheelSieve::SievingPrime& s) {
  constexpr WheelClass k = kClasses[C];
  const std::uint32_t a = s.wheel >> 6;
  std::uint32_t place = s.wheel & 63;
  std::uint32_t i = s.index;
  while ((place & 7) != 0) {
    if (i >= bytes) goto done;
    segment[i] &= kPlaceMask[place];
    i += a * kGap[place & 7] + kPlaceStep[place];
    place = (place & 56) | ((place + 1) & 7);
  }
  {
    const std::uint32_t p = 30 * a + kWheel[C];
    const std::uint32_t o1 = a * 6 + k.offset[1];
    const std::uint32_t o2 = a * 10 + k.offset[2];
    const std::uint32_t o3 = a * 12 + k.offset[3];
    const std::uint32_t o4 = a * 16 + k.offset[4];
    const std::uint32_t o5 = a * 18 + k.offset[5];
    const std::uint32_t o6 = a * 22 + k.offset[6];
    const std::uint32_t o7 = a * 28 + k.offset[7];
    if (bytes > o7) {
      for (const std::uint32_t end = bytes - o7; i < end; i += p) {
        std::uint8_t* at = segment + i;
        at[0] &= k.mask[0];
        at[o1] &= k.mask[1];
        at[o2] &= k.mask[2];
        at[o3] &= k.mask[3];
        at[o4] &= k.mask[4];
        at[o5] &= k.mask[5];
        at[o6] &= k.mask[6];
        at[o7] &= k.mask[7];
      }
    }
  }
  while (i < bytes) {
    segment[i] &= kPlaceMask[place];
    i += a * kGap[place & 7] + kPlaceStep[place];
    place = (place & 56) | ((place + 1) & 7);
  }
done:
  s.index = i - bytes;
  s.wheel = a << 6 | place;
}

}  // namespace

void WheelSieve::startAt(std::uint64_t first) {
  assert(first >= 7 && first < kExactIntegerLimit);
  first_ = first;
  nextLow_ = first - first % kWheelSpan;
  active_ = 0;
}

void WheelSieve::copyPatterns(std::uint64_t firstByte, int bytes) {
  std::array<const std::uint8_t*, kPatternCount> from{};
  const std::uint8_t* pattern = kPatterns.data();
  for (std::size_t g = 0; g < kPatternCount; ++g) {
    from[g] = pattern + firstByte % kPatternPeriod[g];
    pattern += 2 * kPatternPeriod[g];
  }
  std::uint8_t* to = segment_.data();
  for (int done = 0; done < bytes;) {
    const int run = std::min(bytes - done, static_cast<int>(kShortestPeriod));
    for (int i = 0; i < run; ++i) {
      to[i] = static_cast<std::uint8_t>(from[0][i] & from[1][i] & from[2][i] & from[3][i] &
                                        from[4][i] & from[5][i] & from[6][i]);
    }
    to += run;
    done += run;
    const std::uint8_t* start = kPatterns.data();
    for (std::size_t g = 0; g < kPatternCount; ++g) {
      from[g] += run;
      if (from[g] >= start + kPatternPeriod[g]) from[g] -= kPatternPeriod[g];
      start += 2 * kPatternPeriod[g];
    }
  }
}

void WheelSieve::findPrimesUpTo(std::uint32_t limit) {
  assert(limit < kSievingPrimeBound);
  // At least twice as far as before: a list whose root grows segment by
  // segment adds few blocks, and a short list from a small start takes few
  // primes.
  const std::uint32_t target = std::min(kSievingPrimeBound - 1, std::max(limit, 2 * primesBelow_));
  if (primesBelow_ < kOddPrimeTableBound) {
    const std::uint32_t below = std::min(target + 1, kOddPrimeTableBound);
    const auto from = kOddPrimes.begin() + primeCount_;
    const auto to = std::lower_bound(from, kOddPrimes.end(), below);
    std::copy(from, to, primes_.begin() + primeCount_);
    primeCount_ = static_cast<int>(to - kOddPrimes.begin());
    primesBelow_ = below;
  }
  while (primesBelow_ <= target) {
    // A block from the multiple of 30 at or below primesBelow_ up to at most
    // primesBelow_^2, so that every prime that strikes it is known: the
    // patterns, then the primes from 71 on with p^2 up to its last number.
    const std::uint64_t low = primesBelow_ - primesBelow_ % kWheelSpan;
    const std::uint64_t end = std::min<std::uint64_t>(
        {std::uint64_t{target} + 1, std::uint64_t{primesBelow_} * primesBelow_,
         low + std::uint64_t{kWheelSpan} * kSegmentBytes});
    const int bytes = static_cast<int>((end - low + kWheelSpan - 1) / kWheelSpan);
    copyPatterns(low / kWheelSpan, bytes);
    for (int i = kFirstSieving; i < primeCount_; ++i) {
      const std::uint32_t p = primes_[static_cast<std::size_t>(i)];
      if (std::uint64_t{p} * p >= end) break;
      SievingPrime s = firstMultiple(p, low);
      crossOff(segment_.data(), static_cast<std::uint32_t>(bytes), s);
    }
    for (int b = 0; b < bytes; ++b) {
      for (unsigned bits = segment_[static_cast<std::size_t>(b)]; bits != 0; bits &= bits - 1) {
        const std::uint64_t n = low + 30 * static_cast<std::uint64_t>(b) +
                                kWheel[static_cast<std::size_t>(std::countr_zero(bits))];
        if (n < primesBelow_ || n >= end) continue;
        assert(primeCount_ < kSievingPrimeCount);
        primes_[static_cast<std::size_t>(primeCount_++)] = static_cast<std::uint32_t>(n);
      }
    }
    primesBelow_ = static_cast<std::uint32_t>(end);
  }
}

void WheelSieve::restorePatternPrimes(std::uint64_t low, std::uint64_t end) {
  if (low > kLargestPatternPrime) return;
  for (const auto& group : kPatternPrimes) {
    for (const std::uint32_t p : group) {
      if (p == 1 || p < low || p >= end) continue;
      segment_[(p - low) / kWheelSpan] |= static_cast<std::uint8_t>(1u << kResidueIndex[p % 30]);
    }
  }
}

void WheelSieve::crossOff(std::uint8_t* segment, std::uint32_t bytes, SievingPrime& s) {
  switch ((s.wheel >> 3) & 7) {
    case 0:
      crossOffClass<0>(segment, bytes, s);
      break;
    case 1:
      crossOffClass<1>(segment, bytes, s);
      break;
    case 2:
      crossOffClass<2>(segment, bytes, s);
      break;
    case 3:
      crossOffClass<3>(segment, bytes, s);
      break;
    case 4:
      crossOffClass<4>(segment, bytes, s);
      break;
    case 5:
      crossOffClass<5>(segment, bytes, s);
      break;
    case 6:
      crossOffClass<6>(segment, bytes, s);
      break;
    default:
      crossOffClass<7>(segment, bytes, s);
      break;
  }
}

void WheelSieve::sieveNext(int bytes, std::uint32_t limit) {
  assert(bytes >= 1 && bytes <= kSegmentBytes && limit <= kSievingPrimeBound);
  const std::uint64_t low = nextLow_;
  const std::uint64_t end = low + std::uint64_t{kWheelSpan} * static_cast<std::uint64_t>(bytes);
  assert(end <= kExactIntegerLimit + kWheelSpan);
  // kSievingPrimeBound is even: the primes up to it are those below it.
  if (limit >= primesBelow_) findPrimesUpTo(std::min(limit, kSievingPrimeBound - 1));
  const int used = std::max(
      kFirstSieving,
      static_cast<int>(std::upper_bound(primes_.begin(), primes_.begin() + primeCount_, limit) -
                       primes_.begin()));
  // Primes that join start at their first multiple in the segment or past it;
  // primes that leave keep no offset.
  active_ = std::clamp(active_, kFirstSieving, used);
  for (; active_ < used; ++active_) {
    const auto i = static_cast<std::size_t>(active_);
    assert(std::uint64_t{primes_[i]} * primes_[i] < end || primes_[i] <= (1u << 14));
    sieving_[i] = firstMultiple(primes_[i], low);
  }

  copyPatterns(low / kWheelSpan, bytes);
  restorePatternPrimes(low, end);
  if (first_ > low) {
    // The numbers below first: the bytes wholly below it, then the bits of
    // the byte it falls in.
    const auto whole = static_cast<std::size_t>((first_ - low) / kWheelSpan);
    std::memset(segment_.data(), 0, std::min(whole, static_cast<std::size_t>(bytes)));
    if (whole < static_cast<std::size_t>(bytes)) {
      const std::uint64_t byteLow = low + kWheelSpan * whole;
      for (int k = 0; k < 8; ++k) {
        if (byteLow + kWheel[static_cast<std::size_t>(k)] < first_) {
          segment_[whole] &= static_cast<std::uint8_t>(~(1u << k));
        }
      }
    }
  }
  std::uint8_t* segment = segment_.data();
  const auto segmentBytes = static_cast<std::uint32_t>(bytes);
  // A prime below an eighth of the segment's bytes has at least eight turns
  // of eight multiples in it, where the unrolled turns pay for the single
  // steps around them; the others step one multiple at a time, whose only
  // unforeseen branch is the loop's end.
  const int dense = static_cast<int>(
      std::lower_bound(primes_.begin() + kFirstSieving, primes_.begin() + used, segmentBytes / 8) -
      primes_.begin());
  for (int i = kFirstSieving; i < dense; ++i) {
    crossOff(segment, segmentBytes, sieving_[static_cast<std::size_t>(i)]);
  }
  for (int i = dense; i < used; ++i) {
    crossOffSparse(segment, segmentBytes, sieving_[static_cast<std::size_t>(i)]);
  }
  // The bytes to the end of the last word hold no number.
  wordCount_ = (bytes + 7) / 8;
  std::memset(segment + bytes, 0, static_cast<std::size_t>(8 * wordCount_ - bytes));
  low_ = low;
  nextLow_ = end;
}

}  // namespace primi
