#include "search/witnesses.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace primi {
namespace {

constexpr std::uint32_t kLowByte = 0xFF;

// Advances a fresh generator n times.
RandomSource advanced(int n) {
  RandomSource random;
  for (int i = 0; i < n; ++i) random.nextRandom();
  return random;
}

// The initial state is checked by the first witnesses it gives (below).
TEST(RandomSourceTest, GivesStateOverTwoToThe24) {
  RandomSource random;
  for (int i = 0; i < 1000; ++i) {
    const float r = random.nextRandom();
    ASSERT_LT(random.state(), 1u << 24);
    ASSERT_EQ(static_cast<double>(r), std::ldexp(static_cast<double>(random.state()), -24));
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
}

TEST(RandomSourceTest, FirstStepFromTheInitialState) {
  RandomSource random;
  random.nextRandom();
  // (327680 * 16598013 + 12820163) mod 2^24 in hexadecimal: 0x050000 * 0xFD43FD
  // = 0x4F253F10000, whose low 24 bits 0xF10000 plus 0xC39EC3 give 0xB49EC3.
  EXPECT_EQ(random.state(), 0xB49EC3u);
}

TEST(RandomSourceTest, LowByteFollowsItsOwnCycleOfPeriod256) {
  RandomSource random;
  std::uint32_t low = random.state() & kLowByte;
  for (int i = 1; i <= 512; ++i) {
    random.nextRandom();
    low = (253 * low + 195) % 256;
    ASSERT_EQ(random.state() & kLowByte, low) << "step " << i;
  }
}

TEST(RandomSourceTest, FullPeriodOfTwoToThe24) {
  RandomSource random;
  const std::uint32_t start = random.state();
  int steps = 0;
  do {
    random.nextRandom();
    ++steps;
  } while (random.state() != start && steps <= (1 << 24));
  EXPECT_EQ(steps, 1 << 24);
}

TEST(RandomSourceTest, ReseedReplacesBits8To23AndKeepsTheLowByte) {
  // 43200.5 is 0x40E5181000000000: 0x40E5 XOR 0x1810 = 0x58F5.
  ASSERT_EQ(std::bit_cast<std::uint64_t>(43200.5), 0x40E5181000000000u);
  for (int n : {0, 1, 2, 77, 300}) {
    RandomSource random = advanced(n);
    const std::uint32_t low = random.state() & kLowByte;
    random.reseedRandom(43200.5);
    EXPECT_EQ(random.state(), (0x58F5u << 8) | low) << "after " << n << " steps";
  }
}

TEST(RandomSourceTest, ReseedIgnoresTheLowHalfOfTheDouble) {
  const double v = static_cast<double>(12345.67f);  // a clock reading in single precision
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const double w = std::bit_cast<double>(bits ^ 0xFFFFFFFFu);
  RandomSource a = advanced(5);
  RandomSource b = advanced(5);
  a.reseedRandom(v);
  b.reseedRandom(w);
  EXPECT_EQ(a.state(), b.state());
  const std::uint32_t expected = static_cast<std::uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
  EXPECT_EQ(a.state() >> 8, expected);
}

TEST(DrawWitnessesTest, FirstThreeWitnessesFromTheInitialStateAtNoonAndAHalf) {
  RandomSource random;
  WitnessTable table;
  drawWitnesses(random, 43200.5, table);
  EXPECT_EQ(table.witnessValues[1], 1628839969);
  EXPECT_EQ(table.witnessDigits[1], 11);
  EXPECT_EQ(table.witnessValues[2], 4599573);
  EXPECT_EQ(table.witnessDigits[2], 7);
  EXPECT_EQ(table.witnessValues[3], 8274286985);
  EXPECT_EQ(table.witnessDigits[3], 10);
}

// The draw worked out from the generator's states alone, the floors taken in
// exact rational arithmetic: floor(s * 15 / 2^24) and floor(s * 10^d / 2^24).
struct ReferenceDraw {
  double digits[kWitnessSlots] = {};
  double values[kWitnessSlots] = {};
  std::uint32_t finalState = 0;
};

std::uint32_t referenceStep(std::uint32_t s) {
  return static_cast<std::uint32_t>((std::uint64_t{s} * 16598013 + 12820163) % (1u << 24));
}

std::uint64_t exactFloorOfScaled(std::uint32_t s, unsigned long scale) {
  mpz_t q;
  mpz_init_set_ui(q, s);
  mpz_mul_ui(q, q, scale);
  mpz_fdiv_q_2exp(q, q, 24);
  const std::uint64_t r = mpz_get_ui(q);
  mpz_clear(q);
  return r;
}

ReferenceDraw referenceDraw(std::uint32_t state, double seedTime) {
  ReferenceDraw draw;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(seedTime);
  const std::uint32_t seedBits = static_cast<std::uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
  for (int j = 1; j <= kWitnessCount;) {
    state = (seedBits << 8) | (state & 0xFF);
    state = referenceStep(state);
    const auto d = exactFloorOfScaled(state, 15);
    draw.digits[j] = static_cast<double>(d);
    if (d == 0) continue;
    state = referenceStep(state);
    unsigned long power = 1;
    for (std::uint64_t k = 0; k < d; ++k) power *= 10;
    const auto v = exactFloorOfScaled(state, power);
    draw.values[j] = static_cast<double>(v);
    if (v >= 2) ++j;
  }
  draw.finalState = state;
  return draw;
}

TEST(DrawWitnessesTest, EverySlotHoldsAValidWitnessAndOnlySlots1To25AreWritten) {
  const unsigned seed = 20240611;
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> hundredths(0, 8639999);
  RandomSource random;
  WitnessTable table;
  table.witnessValues.fill(-1);
  table.witnessDigits.fill(-1);
  for (int round = 0; round < 2000; ++round) {
    const double seedTime = static_cast<double>(static_cast<float>(hundredths(gen) / 100.0));
    const std::uint32_t before = random.state();
    const ReferenceDraw expected = referenceDraw(before, seedTime);
    drawWitnesses(random, seedTime, table);
    ASSERT_EQ(random.state(), expected.finalState) << "seed " << seed << " round " << round;
    for (int j = 1; j <= kWitnessCount; ++j) {
      const double d = table.witnessDigits[static_cast<std::size_t>(j)];
      const double v = table.witnessValues[static_cast<std::size_t>(j)];
      ASSERT_EQ(d, expected.digits[j]) << "seed " << seed << " round " << round << " slot " << j;
      ASSERT_EQ(v, expected.values[j]) << "seed " << seed << " round " << round << " slot " << j;
      ASSERT_GE(d, 1);
      ASSERT_LE(d, 14);
      ASSERT_GE(v, 2);
      ASSERT_LT(v, std::pow(10.0, d));
    }
    for (std::size_t j : {0u, 26u, 27u, 28u, 29u, 30u}) {
      ASSERT_EQ(table.witnessValues[j], -1);
      ASSERT_EQ(table.witnessDigits[j], -1);
    }
  }
}

TEST(DrawWitnessesTest, DrawsWithOneClockReadingDifferFromCandidateToCandidate) {
  RandomSource random;
  WitnessTable first;
  WitnessTable second;
  drawWitnesses(random, 43200.5, first);
  drawWitnesses(random, 43200.5, second);
  EXPECT_NE(first.witnessValues, second.witnessValues);
}

// The draws by table against drawWitnesses, from one state carried on as in a
// search, with draws whose witnesses are skipped between them: readings now
// repeated and now new, one reading for long runs of draws (so that draws
// start again from low bytes already tabulated, after a skip from them
// too), and readings that differ only in bits the reseed does not read
// (float neighbours: the double's bits 29 to 31), whose tables are the same;
// then draws from every low byte of one reading.
TEST(WitnessDrawsTest, SameWitnessesAndStatesAsTheDrawItself) {
  const unsigned seed = 4411;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> hundredths(0, 8639999);
  RandomSource expected(static_cast<std::uint32_t>(gen() & 0xFFFFFF));
  RandomSource got = expected;
  WitnessDraws draws;
  const auto randomReading = [&] {
    return static_cast<double>(static_cast<float>(hundredths(gen) / 100.0));
  };
  struct Phase {
    int draws;
    int newReadingOneIn;  // a new reading before one draw in this many
    bool neighbours;      // alternate a reading with its float neighbour
  };
  double reading = 43200.5;
  int count = 0;
  for (const Phase phase : {Phase{3000, 7, false}, Phase{3000, 3000, false}, Phase{2000, 500, true},
                            Phase{500, 1, false}}) {
    for (int k = 0; k < phase.draws; ++k, ++count) {
      if (static_cast<int>(gen() % static_cast<unsigned>(phase.newReadingOneIn)) == 0) {
        reading = randomReading();
      }
      double now = reading;
      if (phase.neighbours && k % 2 == 1) {
        now = static_cast<double>(std::nextafter(static_cast<float>(reading), 1e9f));
      }
      WitnessTable want;
      drawWitnesses(expected, now, want);
      if (gen() % 3 == 0) {
        draws.skip(got, now);
      } else {
        const std::array<std::uint64_t, kWitnessCount>& witnesses = draws.draw(got, now);
        for (int j = 1; j <= kWitnessCount; ++j) {
          ASSERT_EQ(static_cast<double>(witnesses[static_cast<std::size_t>(j - 1)]),
                    want.witnessValues[static_cast<std::size_t>(j)])
              << "draw " << count << " slot " << j;
        }
      }
      ASSERT_EQ(got.state(), expected.state()) << "draw " << count;
    }
  }
  // Draws from every low byte of one reading, twice over: more than the
  // table keeps for a reading, so that the draws beyond it are made each
  // time they come, and the skips from all of them.
  const double reading2 = randomReading();
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t low = 0; low < 256; ++low) {
      const std::uint32_t state = (static_cast<std::uint32_t>(gen()) & 0xFFFF00) | low;
      RandomSource want(state);
      WitnessTable table;
      drawWitnesses(want, reading2, table);
      RandomSource drawn(state);
      const std::array<std::uint64_t, kWitnessCount>& witnesses = draws.draw(drawn, reading2);
      for (int j = 1; j <= kWitnessCount; ++j) {
        ASSERT_EQ(static_cast<double>(witnesses[static_cast<std::size_t>(j - 1)]),
                  table.witnessValues[static_cast<std::size_t>(j)])
            << "low byte " << low << " slot " << j;
      }
      ASSERT_EQ(drawn.state(), want.state()) << "low byte " << low;
      RandomSource skipped(state);
      draws.skip(skipped, reading2);
      ASSERT_EQ(skipped.state(), want.state()) << "low byte " << low;
    }
  }
}

}  // namespace
}  // namespace primi
