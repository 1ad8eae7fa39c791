#include "search/witnesses.hpp"

#include <bit>
#include <cassert>

namespace primi {

namespace {

constexpr std::uint32_t kStateMask = 0xFFFFFF;  // 24 bits
constexpr int kMaxWitnessDigits = 14;

// 5^d for d = 0 to 14: floor(s * 10^d / 2^24) = (s * 5^d) >> (24 - d), exactly
// in 64 bits, since s < 2^24 and 5^14 < 2^33.
constexpr std::uint64_t kPowersOfFive[kMaxWitnessDigits + 1] = {
    1,      5,       25,      125,      625,       3125,       15625,     78125,
    390625, 1953125, 9765625, 48828125, 244140625, 1220703125, 6103515625};

}  // namespace

float RandomSource::nextRandom() {
  const std::uint64_t next =
      static_cast<std::uint64_t>(randomState_) * kRandomMultiplier + kRandomIncrement;
  randomState_ = static_cast<std::uint32_t>(next & kStateMask);
  return static_cast<float>(randomState_) / 16777216.0f;
}

void RandomSource::reseedRandom(double v) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const std::uint32_t w3 = static_cast<std::uint32_t>(bits >> 48) & 0xFFFF;
  const std::uint32_t w2 = static_cast<std::uint32_t>(bits >> 32) & 0xFFFF;
  randomState_ = ((w3 ^ w2) << 8) | (randomState_ & 0xFF);
}

// The digit count and the witness are formed from the state in integers, which
// gives floor(r * 15) and floor(r' * 10^d) exactly.
void drawWitnesses(RandomSource& random, double seedTime, WitnessTable& table) {
  int j = 1;
  while (j <= kWitnessCount) {
    random.reseedRandom(seedTime);
    random.nextRandom();
    const int digits = static_cast<int>((static_cast<std::uint64_t>(random.state()) * 15) >> 24);
    assert(digits >= 0 && digits <= kMaxWitnessDigits);
    table.witnessDigits[static_cast<std::size_t>(j)] = digits;
    if (digits == 0) continue;
    random.nextRandom();
    const std::uint64_t value =
        (static_cast<std::uint64_t>(random.state()) * kPowersOfFive[digits]) >> (24 - digits);
    table.witnessValues[static_cast<std::size_t>(j)] = static_cast<double>(value);
    if (value < 2) continue;
    ++j;
  }
}

void WitnessDraws::prepare(double seedTime) {
  RandomSource probe(0);
  probe.reseedRandom(seedTime);
  const std::uint32_t high = probe.state();
  if (high == high_) return;
  high_ = high;
  known_.fill(false);
  for (std::uint32_t b = 0; b < kLowBytes; ++b) {
    RandomSource random(high | b);
    Pass& pass = passes_[b];
    random.nextRandom();
    pass.digits =
        static_cast<std::uint8_t>((static_cast<std::uint64_t>(random.state()) * 15) >> 24);
    pass.value = 0;
    pass.kept = false;
    if (pass.digits != 0) {
      random.nextRandom();
      pass.value = (static_cast<std::uint64_t>(random.state()) * kPowersOfFive[pass.digits]) >>
                   (24 - pass.digits);
      pass.kept = pass.value >= 2;
    }
    pass.after = random;
  }
}

// Only the kept passes write the table: those that drawWitnesses ends early
// write the same slots, which a later pass overwrites.
void WitnessDraws::draw(RandomSource& random, double seedTime, WitnessTable& table) {
  prepare(seedTime);
  const std::uint32_t low = random.state() & 0xFF;
  std::uint32_t b = low;
  int j = 1;
  while (j <= kWitnessCount) {
    const Pass& pass = passes_[b];
    b = pass.after.state() & 0xFF;
    if (!pass.kept) continue;
    table.witnessDigits[static_cast<std::size_t>(j)] = pass.digits;
    table.witnessValues[static_cast<std::size_t>(j)] = static_cast<double>(pass.value);
    random = pass.after;
    ++j;
  }
  afterDraw_[low] = random;
  known_[low] = true;
}

void WitnessDraws::skip(RandomSource& random, double seedTime) {
  prepare(seedTime);
  const std::uint32_t low = random.state() & 0xFF;
  if (!known_[low]) {
    std::uint32_t b = low;
    for (int j = 1; j <= kWitnessCount;) {
      const Pass& pass = passes_[b];
      b = pass.after.state() & 0xFF;
      if (pass.kept) {
        afterDraw_[low] = pass.after;
        ++j;
      }
    }
    known_[low] = true;
  }
  random = afterDraw_[low];
}

}  // namespace primi
