/*
 * Checks how a decimal text becomes limbs and back: first the choice of limb width, then each
 * direction on fixed digits, then both together on random texts. The round trip feeds the limbs
 * from limbsFromText to limbsToText and compares text and chunks, with GMP giving an independent
 * value of the limbs. Each test builds its own numbers, so they can run in any order.
 */
#include "reference/limb_number.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/limits.hpp"
#include "support/gmp_limbs.hpp"

namespace primi::reference {
namespace {

using testing::LimbRandom;
using testing::Mpz;

TEST(ChooseLimbWidth, FullestTopLimbWinsWithTiesToTheWiderWidth) {
  // At 15 digits the top limb holds 5, 3 or 1 digits at widths 5, 6 and 7, so 5 wins; at 64 it
  // holds 4, 4 or 1, and the tie goes to 6.
  const struct {
    int digits;
    int width;
  } cases[] = {
      {13, 7}, {14, 7}, {15, 5}, {17, 6}, {37, 7}, {46, 7}, {64, 6}, {211, 7}, {250, 7}, {251, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(chooseLimbWidth(c.digits), c.width) << c.digits;
}

TEST(ChooseLimbWidth, NoCandidateHasMoreThanTheMostLimbs) {
  int most = 0;
  for (int digits = kSmallDigitLimit + 1; digits <= kMaxStartDigits + 1; ++digits) {
    const int width = chooseLimbWidth(digits);
    most = std::max(most, (digits + width - 1) / width);
  }
  // Equality also fails when the constant is larger than needed; 235 digits at width 5 give
  // exactly 47 limbs.
  EXPECT_EQ(most, kMaxCandidateLimbs);
}

TEST(LimbsFromText, SplitsFromTheEndWithTheRestOnTop) {
  LimbNumber x;
  ChunkTexts chunks;
  // No limb can be 0.5, so a slot still holding it was not written.
  testing::fillLimbs(x, 0, kLimbSlots - 1, 0.5);
  EXPECT_EQ(limbsFromText("12345678901234567", 6, x, chunks), 2);
  EXPECT_EQ(x.topIndex, 2);
  EXPECT_EQ(x[0], 234567);
  EXPECT_EQ(x[1], 678901);
  EXPECT_EQ(x[2], 12345);
  EXPECT_EQ(x[3], 0.5);  // nothing above the top is written
  EXPECT_EQ(chunks[0], "234567");
  EXPECT_EQ(chunks[1], "678901");
  EXPECT_EQ(chunks[2], "12345");
  EXPECT_EQ(chunks[3], "");

  // 13 digits at width 7: a top chunk of 6 digits; 14: two full chunks.
  EXPECT_EQ(limbsFromText("1000000000039", 7, x, chunks), 1);
  // The chunk keeps the leading zeros that the limb's value loses.
  EXPECT_EQ(chunks[1], "100000");
  EXPECT_EQ(chunks[0], "0000039");
  EXPECT_EQ(x[0], 39);
  EXPECT_EQ(limbsFromText("12345678901234", 7, x, chunks), 1);
  EXPECT_EQ(chunks[1], "1234567");
  EXPECT_EQ(x[1], 1234567);
  EXPECT_EQ(x[0], 8901234);
}

TEST(LimbsToText, WritesInnerLimbsAtFullWidthAndTheTopWithoutZeros) {
  LimbNumber x;
  ChunkTexts chunks;
  std::string text = "old text";
  x[0] = 1;
  x[1] = 0;
  x[2] = 1;
  limbsToText(x, 2, 7, chunks, text);
  EXPECT_EQ(text, "100000000000001");
  EXPECT_EQ(chunks[1], "0000000");
  EXPECT_EQ(chunks[0], "0000001");
  EXPECT_EQ(chunks[2], "1");

  // Limb 2 still holds 1 from above; passing top 1 must leave it out of the text.
  x[0] = 42;
  x[1] = 7;
  limbsToText(x, 1, 5, chunks, text);
  EXPECT_EQ(text, "700042");
  EXPECT_EQ(chunks[0], "00042");
  EXPECT_EQ(chunks[1], "7");

  x[0] = 99999;
  x[1] = 0;
  limbsToText(x, 1, 5, chunks, text);
  EXPECT_EQ(text, "099999");  // a top limb 0 is written as one "0"
}

TEST(LimbText, RoundTripsAtEveryWidthFrom13To251Digits) {
  for (const int width : {5, 6, 7}) {
    const double base = limbBaseFor(width);
    for (int digits = 13; digits <= 251; ++digits) {
      // Digits stay below 1000, so each width and length has its own seed.
      const auto seed = static_cast<std::uint64_t>(width * 1000 + digits);
      SCOPED_TRACE("seed " + std::to_string(seed));
      LimbRandom random(seed);
      const std::string text = random.digitText(digits, digits % 2 == 0);
      LimbNumber x;
      ChunkTexts chunks;
      const int top = limbsFromText(text, width, x, chunks);
      ASSERT_EQ(top, (digits + width - 1) / width - 1);
      std::string joined;
      for (int i = top; i >= 0; --i) {
        ASSERT_TRUE(x[i] >= 0 && x[i] < base) << i;
        joined += chunks[static_cast<std::size_t>(i)];
      }
      EXPECT_EQ(joined, text);
      EXPECT_EQ(testing::limbsValue(x, top, base).text(), text);

      // Fresh chunks, so the comparison below cannot pass on what limbsFromText wrote.
      ChunkTexts written;
      std::string back;
      limbsToText(x, top, width, written, back);
      EXPECT_EQ(back, text);
      for (int i = 0; i <= top; ++i) {
        EXPECT_EQ(written[static_cast<std::size_t>(i)], chunks[static_cast<std::size_t>(i)]);
      }
    }
  }
}

TEST(LimbText, ClearingEmptiesLimbsAndChunks) {
  LimbNumber x;
  ChunkTexts chunks;
  limbsFromText("99999999999999999999", 7, x, chunks);
  // The 20 digits fill limbs 0 to 2; with this every slot is non-zero before clearing.
  testing::fillLimbs(x, 3, kLimbSlots - 1, 0.5);
  clearLimbs(x);
  clearChunkTexts(chunks);
  EXPECT_TRUE(testing::limbsAreZero(x, 0, kLimbSlots - 1));
  EXPECT_EQ(x.topIndex, 0);
  for (const auto& chunk : chunks) EXPECT_TRUE(chunk.empty());
}

}  // namespace
}  // namespace primi::reference
