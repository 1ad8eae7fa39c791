// The 25 random witnesses of a candidate and the generator that draws them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace primi {

inline constexpr int kWitnessCount = 25;
inline constexpr int kWitnessSlots = 31;
inline constexpr std::uint32_t kRandomInitialState = 327680;
inline constexpr std::uint32_t kRandomMultiplier = 16598013;
inline constexpr std::uint32_t kRandomIncrement = 12820163;

// A 24-bit linear congruential generator with a partial reseed.
class RandomSource {
 public:
  RandomSource() = default;
  // A generator whose state is `state` (below 2^24).
  explicit RandomSource(std::uint32_t state) : randomState_(state) {}

  // Advances the state; gives state / 2^24 (0 <= r < 1, exact in single precision).
  float nextRandom();
  // Bits 8 to 23 of the state become bits 48..63 XOR bits 32..47 of v.
  void reseedRandom(double v);

  std::uint32_t state() const { return randomState_; }

 private:
  std::uint32_t randomState_ = kRandomInitialState;
};

// [1..kWitnessCount] of each used; [0] and [kWitnessCount+1..kWitnessSlots-1]
// are never written.
struct WitnessTable {
  std::array<double, kWitnessSlots> witnessValues{};
  std::array<double, kWitnessSlots> witnessDigits{};
};

// Writes table.witnessDigits[1..25] (1 to 14) and table.witnessValues[1..25]
// (witnesses of 2 to 10^14 - 1), reseeding the generator with seedTime before
// every attempt; [0] and [26..30] are not touched.
void drawWitnesses(RandomSource& random, double seedTime, WitnessTable& table);

// The same draws, by table. Every pass of a draw begins with the reseed by the
// same clock reading, which leaves the state differing only in its low byte:
// what a pass gives (its digit count, its witness and the state it leaves)
// depends on that byte alone, and so do the 25 witnesses of a whole draw and
// the state it leaves. Both are tabulated for the reading by the low byte a
// draw starts from, each entry worked out the first time a draw needs it; a
// new reading whose reseed sets other bits 8 to 23 starts the tables afresh.
// Nothing is worked out before a draw needs it.
class WitnessDraws {
 public:
  // What drawWitnesses(random, seedTime, table) gives: table.witnessValues[1..25]
  // as whole numbers in the result's [0..24], and the generator's state. The
  // result stays as it is until the next call.
  const std::array<std::uint64_t, kWitnessCount>& draw(RandomSource& random, double seedTime);

  // The generator's state that draw leaves, without the witnesses. Inline
  // where the reading and the state's low byte have come before: most
  // candidates of a list are turned away by the filter and take only this.
  void skip(RandomSource& random, double seedTime) {
    const std::uint32_t low = random.state() & 0xFF;
    if (std::bit_cast<std::uint64_t>(seedTime) == seed_ && afterStamp_[low] == generation_) {
      random = RandomSource(after_[low]);
      return;
    }
    skipFurther(random, seedTime);
  }

 private:
  // The values of the state's low byte, from which a reseeded pass starts.
  static constexpr int kLowBytes = 256;

  // An entry is valid when its stamp is the current generation. The tables
  // are zeroed once when they are made: the draws of one reading, each
  // leaving the low byte a function of the one it started from, run into a
  // cycle after about 120 low bytes (125 at most over 300 readings), which
  // they fill, so that tables touched only as draws need them would take more
  // pages from list to list, reading after reading.
  struct Pass {
    std::uint64_t value;  // the witness where the pass keeps one
    std::uint32_t after;  // the state once the pass has ended
    bool kept;            // whether the pass keeps its witness
  };
  struct Draw {
    std::array<std::uint64_t, kWitnessCount> witnesses;
    std::uint32_t after;  // the state once the draw has ended
  };

  // skip where the inline part does not know the state it leaves.
  void skipFurther(RandomSource& random, double seedTime);
  // Starts a new generation of the tables unless bits 8 to 23 of the state
  // reseeded by seedTime are those of the last reading.
  void prepare(double seedTime);
  // The pass from the low byte `low`, worked out where it is not yet.
  const Pass& pass(std::uint32_t low);
  // The whole draw from the low byte `low`: the state it leaves, and its
  // witnesses in witnesses[0..24] unless witnesses is null.
  std::uint32_t walk(std::uint32_t low, std::uint64_t* witnesses);

  std::uint64_t seed_ = ~std::uint64_t{0};  // the bits of the last reading, a NaN at first
  std::uint32_t high_ = 1u << 24;           // bits 8 to 23 of the reseeded state; none yet
  std::uint32_t generation_ = 0;
  std::array<std::uint32_t, kLowBytes> passStamp_{};
  std::array<std::uint32_t, kLowBytes> drawStamp_{};
  std::array<std::uint32_t, kLowBytes> afterStamp_{};
  std::array<Pass, kLowBytes> passes_{};
  // The draw from low byte b is draws_[drawSlot_[b]]: the draws of a
  // generation fill draws_ from its start in the order they are first made,
  // as far as there is room; a draw beyond it is made in spare_, each time.
  static constexpr int kDrawSlots = 128;
  std::array<std::uint8_t, kLowBytes> drawSlot_{};
  int drawsMade_ = 0;
  std::array<Draw, kDrawSlots> draws_{};
  Draw spare_{};
  std::array<std::uint32_t, kLowBytes> after_{};  // the state a draw leaves, for skip
};

}  // namespace primi
