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
  // Readings repeat from candidate to candidate: the same one reseeds alike.
  const auto seed = std::bit_cast<std::uint64_t>(seedTime);
  if (seed == seed_) return;
  seed_ = seed;
  RandomSource probe(0);
  probe.reseedRandom(seedTime);
  const std::uint32_t high = probe.state();
  if (high == high_) return;
  high_ = high;
  drawsMade_ = 0;
  if (++generation_ == 0) {
    // After 2^32 readings the stamps would come round again.
    passStamp_.fill(0);
    drawStamp_.fill(0);
    afterStamp_.fill(0);
    generation_ = 1;
  }
}

const WitnessDraws::Pass& WitnessDraws::pass(std::uint32_t low) {
  Pass& p = passes_[low];
  if (passStamp_[low] == generation_) return p;
  passStamp_[low] = generation_;
  RandomSource random(high_ | low);
  random.nextRandom();
  const auto digits = static_cast<int>((static_cast<std::uint64_t>(random.state()) * 15) >> 24);
  p.value = 0;
  p.kept = false;
  if (digits != 0) {
    random.nextRandom();
    p.value = (static_cast<std::uint64_t>(random.state()) * kPowersOfFive[digits]) >> (24 - digits);
    p.kept = p.value >= 2;
  }
  p.after = random.state();
  return p;
}

// The passes that drawWitnesses ends early leave no witness: a later pass
// overwrites their slot.
std::uint32_t WitnessDraws::walk(std::uint32_t low, std::uint64_t* witnesses) {
  std::uint32_t b = low;
  std::uint32_t after = 0;
  for (int j = 0; j < kWitnessCount;) {
    const Pass& p = pass(b);
    b = p.after & 0xFF;
    if (!p.kept) continue;
    if (witnesses != nullptr) witnesses[j] = p.value;
    after = p.after;
    ++j;
  }
  return after;
}

const std::array<std::uint64_t, kWitnessCount>& WitnessDraws::draw(RandomSource& random,
                                                                   double seedTime) {
  prepare(seedTime);
  const std::uint32_t low = random.state() & 0xFF;
  if (drawStamp_[low] != generation_) {
    if (drawsMade_ == kDrawSlots) {
      spare_.after = walk(low, spare_.witnesses.data());
      random = RandomSource(spare_.after);
      return spare_.witnesses;
    }
    drawStamp_[low] = generation_;
    drawSlot_[low] = static_cast<std::uint8_t>(drawsMade_++);
    Draw& d = draws_[drawSlot_[low]];
    d.after = walk(low, d.witnesses.data());
  }
  const Draw& d = draws_[drawSlot_[low]];
  random = RandomSource(d.after);
  return d.witnesses;
}

// A skip from a draw made before takes its state, and from then on from after_
// too, where the inline part finds it.
void WitnessDraws::skipFurther(RandomSource& random, double seedTime) {
  prepare(seedTime);
  const std::uint32_t low = random.state() & 0xFF;
  if (afterStamp_[low] != generation_) {
    afterStamp_[low] = generation_;
    after_[low] =
        drawStamp_[low] == generation_ ? draws_[drawSlot_[low]].after : walk(low, nullptr);
  }
  random = RandomSource(after_[low]);
}

}  // namespace primi
