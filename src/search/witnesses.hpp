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
  // Advances the state; gives state / 2^24 (0 <= r < 1, exact in single precision).
  float nextRandom();
  // Bits 8 to 23 of the state become bits 48..63 XOR bits 32..47 of v.
  void reseedRandom(double v);

  std::uint32_t state() const { return randomState_; }

 private:
  std::uint32_t randomState_ = kRandomInitialState;
};

// Slots 1 to 25 used; slot 0 and 26 to 30 are never written.
struct WitnessTable {
  std::array<double, kWitnessSlots> witnessValues{};
  std::array<double, kWitnessSlots> witnessDigits{};
};

// Fills slots 1 to 25 with witnesses of 2 to 10^14 - 1, reseeding the
// generator with seedTime before every attempt.
void drawWitnesses(RandomSource& random, double seedTime, WitnessTable& table);

}  // namespace primi
