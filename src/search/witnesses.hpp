// The 25 random witnesses of a candidate and the generator that draws them.
#pragma once

#include <array>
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

// The same draws, faster. Every pass of a draw begins with the reseed by the
// same clock reading, so what a pass gives (its digit count, its witness and
// the state it leaves) depends only on the low byte of the state it starts
// from: the 256 passes of a reading are worked out when the reading changes,
// and the state a whole draw leaves is kept for each low byte it starts from.
class WitnessDraws {
 public:
  // What drawWitnesses(random, seedTime, table) gives: the table's [1..25]
  // and the generator's state.
  void draw(RandomSource& random, double seedTime, WitnessTable& table);

  // The generator's state that draw leaves, without the witnesses.
  void skip(RandomSource& random, double seedTime);

 private:
  // The values of the state's low byte, from which a reseeded pass starts.
  static constexpr int kLowBytes = 256;

  struct Pass {
    std::uint64_t value = 0;  // the witness, when `digits` is not 0
    RandomSource after;       // the generator once the pass has ended
    std::uint8_t digits = 0;
    bool kept = false;  // whether the pass keeps its witness
  };

  // Works out passes_[0..kLowBytes-1] for a reading and clears known_, unless
  // bits 8 to 23 of the reseeded state are those of the last reading.
  void prepare(double seedTime);

  std::uint32_t high_ = 1u << 24;  // bits 8 to 23 of the reseeded state; none yet
  std::array<Pass, kLowBytes> passes_{};
  std::array<RandomSource, kLowBytes> afterDraw_{};
  std::array<bool, kLowBytes> known_{};  // whether afterDraw_[b] is worked out
};

}  // namespace primi
