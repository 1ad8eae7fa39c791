#include "console/console.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/fakes.hpp"

namespace primi {
namespace {

using testing::RecordingScreen;
using testing::ScriptedConsole;

struct NumberCase {
  double value;
  const char* item;  // the printed item, trailing blank included
};

void expectItems(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    EXPECT_EQ(numberText(c.value) + " ", c.item) << "value " << c.value;
  }
}

TEST(NumberText, WorkedExamples) {
  expectItems({
      {7, " 7 "},
      {5, " 5 "},
      {-3, "-3 "},
      {0, " 0 "},
      {-0.0, " 0 "},
      {1234567890123, " 1234567890123 "},
      {9999999999999998, " 9999999999999998 "},
      {1e16, " 1D+16 "},
      {12345678901234567.0, " 1.234567890123457D+16 "},
      {0.5, " .5 "},
      {-0.25, "-.25 "},
      {2.30078125, " 2.30078125 "},
      {1.0 / 3, " .3333333333333333 "},
      {1e-16, " .0000000000000001 "},
      {1.5e-16, " 1.5D-16 "},
      {1e100, " 1D+100 "},
  });
}

// The 17th digit of the exact value decides, a 5 rounding up even when it ends
// the expansion.
TEST(NumberText, RoundsHalfUpAtTheSixteenthDigit) {
  expectItems({
      {1234567890123456.5, " 1234567890123457 "},   // exactly ...456.5
      {123456789012345.25, " 123456789012345.3 "},  // exactly ...345.25
      {-1234567890123456.5, "-1234567890123457 "},  // the sign plays no part
      {1234567890123455.5, " 1234567890123456 "},   // up from an odd digit as well
      {123456789012345.6, " 123456789012345.6 "},   // held as ...345.59375
      {0.3, " .3 "},                                // held as .2999999999999999888...
      {2.0 / 3, " .6666666666666666 "},             // held as .66666666666666662965...
      {1e-7, " .0000001 "},                         // held as 9.999999999999999547...D-8
      {1e24, " 1D+24 "},                            // held as 999999999999999983222784
      {1e23, " 9.999999999999999D+22 "},            // held as 99999999999999991611392
      {9007199254740993.0, " 9007199254740992 "},   // 2^53 + 1 is held as 2^53
      {1.7976931348623157e308, " 1.797693134862316D+308 "},
      {5e-324, " 4.940656458412465D-324 "},
  });
}

TEST(NumberText, FixedAndExponentBoundaries) {
  expectItems({
      {1e15, " 1000000000000000 "},
      {2e15, " 2000000000000000 "},
      {-1e16, "-1D+16 "},
      {1.5e16, " 1.5D+16 "},
      {123456789012345678.0, " 1.234567890123457D+17 "},
      {100, " 100 "},
      {1e-5, " .00001 "},
      {1.2e-15, " .0000000000000012 "},
      {1.23e-15, " 1.23D-15 "},
      {1.234567890123456e-1, " .1234567890123456 "},
      {1e-17, " 1D-17 "},
      {-4.5e-20, "-4.5D-20 "},
      {1e99, " 1D+99 "},
      {1e-100, " 1D-100 "},
  });
}

// Whole numbers below 10^16, the counts and the primes of every result row,
// are their decimal digits, as the C library writes them, trailing zeros and
// all; 10^16 itself takes the exponent form (in the table above).
TEST(NumberText, WholeNumbersBelowTenToTheSixteenAreTheirDigits) {
  const unsigned seed = 1603;
  std::mt19937_64 random(seed);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 16);
    std::uint64_t bound = 1;
    for (int k = 0; k < digits; ++k) bound *= 10;
    std::uint64_t whole = random() % bound;
    if (i % 4 == 0) whole -= whole % 1000;  // trailing zeros
    const double value = (i % 2 ? -1.0 : 1.0) * static_cast<double>(whole);
    std::array<char, 32> reference{};
    std::snprintf(reference.data(), reference.size(), "%.0f", std::fabs(value));
    const std::string expected =
        (value < 0 ? "-" : " ") + std::string(whole == 0 ? "0" : reference.data());
    ASSERT_EQ(numberText(value), expected) << "seed " << seed << ", value " << reference.data();
  }
}

TEST(NumberText, NonFiniteValuesHaveAText) {
  EXPECT_EQ(numberText(std::numeric_limits<double>::infinity()), " Inf");
  EXPECT_EQ(numberText(-std::numeric_limits<double>::infinity()), "-Inf");
  EXPECT_EQ(numberText(std::numeric_limits<double>::quiet_NaN()), " NaN");
}

// Every value written with at most 16 significant digits reads back as itself.
TEST(NumberText, ReadsBackAsTheSameValue) {
  const unsigned seed = 20240611;
  std::mt19937_64 random(seed);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 16);
    std::uint64_t mantissa = random() % 10000000000000000ULL;
    std::uint64_t bound = 1;
    for (int k = 0; k < digits; ++k) bound *= 10;
    mantissa %= bound;
    const int exponent = static_cast<int>(random() % 80) - 40;
    const std::string written = std::to_string(mantissa) + "e" + std::to_string(exponent);
    const double value = (random() % 2 ? -1 : 1) * std::strtod(written.c_str(), nullptr);
    ASSERT_EQ(textValue(numberText(value)), value)
        << "seed " << seed << ", " << written << " printed as " << numberText(value);
  }
}

// Away from exact ties, where the C library rounds to even, the 16 digits agree
// with its rounding.
TEST(NumberText, AgreesWithTheCLibraryOnRandomDoubles) {
  const unsigned seed = 77;
  std::mt19937_64 random(seed);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    std::array<char, 64> exact{};
    std::snprintf(exact.data(), exact.size(), "%.40e", std::fabs(value));
    if (exact[17] == '5' && std::string(exact.data() + 18, 24) == std::string(24, '0')) continue;
    std::array<char, 64> reference{};
    std::snprintf(reference.data(), reference.size(), "%.15e", value);
    ASSERT_EQ(textValue(numberText(value)), std::strtod(reference.data(), nullptr))
        << "seed " << seed << ", " << reference.data() << " printed as " << numberText(value);
  }
}

struct ReadCase {
  const char* text;
  double value;
};

TEST(TextValue, ReadsTheNumberAtTheStart) {
  const std::vector<ReadCase> cases = {
      {"12a", 12},
      {"a", 0},
      {"1 2 3", 123},
      {"1e3", 1000},
      {"7.", 7},
      {"", 0},
      {"   ", 0},
      {"+5", 5},
      {"-5", -5},
      {" - 1 2", -12},
      {"\t1\n2\r3 ", 123},
      {".5", 0.5},
      {"-.25", -0.25},
      {"007", 7},
      {"1.2.3", 1.2},
      {"12,5", 12},
      {"--5", 0},
      {"+-5", 0},
      {"-", 0},
      {".", 0},
      {"e5", 0},
      {"0x1A", 0},
      {"999999999999999", 999999999999999},
      {"2.30078125", 2.30078125},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(textValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextValue, ReadsExponents) {
  const std::vector<ReadCase> cases = {
      {"1e-3", 0.001},
      {"1E+3", 1000},
      {"1d3", 1000},
      {"1D-2", 0.01},
      {"2.5 e 2", 250},
      {"2.5e - 2", 0.025},
      {".5E1", 5},
      {"1e", 1},
      {"1e+", 1},
      {"1ex", 1},
      {"1e2e3", 100},
      {"1e0003", 1000},
      {"0e999", 0},
      {"1e308", 1e308},
      {"1e-400", 0},
      {"4.9e-324", 5e-324},
      {"123456789e-317", 1.23456789e-309},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(textValue(c.text), c.value) << '"' << c.text << '"';
}

// Digits after the 18th significant one read as 0; each expected value is the
// 18-digit number itself, rounded to a double.
TEST(TextValue, OnlyEighteenSignificantDigitsCount) {
  const std::vector<ReadCase> cases = {
      {"1234567890123456789", 1234567890123456780.0},
      // 2^60 + 128 + 5: just past the midpoint of two doubles, where the
      // 18-digit number lies just below it.
      {"1152921504606847109", 1152921504606847100.0},
      {"00000000001152921504606847109", 1152921504606847100.0},
      {"0.0000000000000000001152921504606847109e37", 1152921504606847100.0},
      {"1152921504606847109.999", 1152921504606847100.0},
      {"1.608949617253443769", 1.608949617253443760},
      {"-1.293547504457762567", -1.293547504457762560},
      {"123456789012345678901234567890", 123456789012345678000000000000.0},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(textValue(c.text), c.value) << '"' << c.text << '"';
  EXPECT_NE(textValue("1152921504606847109"), 1152921504606847109.0);
}

TEST(TextValue, BeyondTheRangeIsInfinite) {
  const double infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(textValue("1e309"), infinity);
  EXPECT_EQ(textValue("1e999"), infinity);
  EXPECT_EQ(textValue("-1e999"), -infinity);
  EXPECT_EQ(textValue("1e99999999999999999999"), infinity);
  EXPECT_EQ(textValue("1e-99999999999999999999"), 0);
  EXPECT_EQ(textValue(std::string(400, '9')), infinity);
  // Digits and an exponent that cancel each other.
  EXPECT_EQ(textValue("1" + std::string(400, '0') + "e-400"), 1);
  EXPECT_EQ(textValue("." + std::string(400, '0') + "1e401"), 1);
  EXPECT_EQ(textValue("1" + std::string(200000, '0') + "e-200000"), 1);
}

constexpr const char* kBannerFirst =
    "calcolo di numeri PRIMI di qualsiasi grandezza (aventi sino a un massimo di 250 cifre)";
constexpr const char* kBannerSecond =
    " a partire da un numero INIZIALE N scelto a piacere maggiore di 2";

TEST(PrintItem, BannerWrapsAndTheSecondTextContinuesTheRow) {
  ASSERT_EQ(std::strlen(kBannerFirst), 86u);
  ASSERT_EQ(std::strlen(kBannerSecond), 65u);
  ScriptedConsole s({});
  s.console.printText(kBannerFirst, ItemEnd::kStay);
  EXPECT_EQ(s.console.column(), 6);
  s.console.printText(kBannerSecond, ItemEnd::kEndLine);
  s.console.printText("", ItemEnd::kEndLine);
  EXPECT_EQ(s.screen.text,
            "calcolo di numeri PRIMI di qualsiasi grandezza (aventi sino a un massimo di 250 \n"
            "cifre) a partire da un numero INIZIALE N scelto a piacere maggiore di 2\n"
            "\n");
  EXPECT_EQ(s.console.column(), 0);
}

struct PlacementCase {
  int column;  // where the item starts
  std::string item;
  ItemEnd end;
  std::string screen;  // what the item writes, the filler before it excluded
  int columnAfter;
};

TEST(PrintItem, MovesOnlyWhenItDoesNotFit) {
  const std::string number = " 1234567890123 ";
  const std::vector<PlacementCase> cases = {
      {70, number, ItemEnd::kStay, "\n" + number, 15},
      {65, number, ItemEnd::kStay, number, 80},
      {65, number, ItemEnd::kEndLine, number + "\n", 0},
      {66, number, ItemEnd::kStay, "\n" + number, 15},
      {0, "", ItemEnd::kEndLine, "\n", 0},
      {79, "", ItemEnd::kStay, "", 79},
      {80, "", ItemEnd::kStay, "", 80},
      {80, "", ItemEnd::kEndLine, "\n", 0},
      {80, "x", ItemEnd::kStay, "\nx", 1},
      {79, "x", ItemEnd::kEndLine, "x\n", 0},
      {0, std::string(80, 'a'), ItemEnd::kEndLine, std::string(80, 'a') + "\n", 0},
      {0, std::string(200, 'a'), ItemEnd::kStay,
       std::string(80, 'a') + "\n" + std::string(80, 'a') + "\n" + std::string(40, 'a'), 40},
      {10, std::string(100, 'b'), ItemEnd::kEndLine,
       "\n" + std::string(80, 'b') + "\n" + std::string(20, 'b') + "\n", 0},
      {0, std::string(160, 'c'), ItemEnd::kEndLine,
       std::string(80, 'c') + "\n" + std::string(80, 'c') + "\n", 0},
  };
  for (const PlacementCase& c : cases) {
    ScriptedConsole s({});
    const std::string filler(static_cast<std::size_t>(c.column), '.');
    s.console.printText(filler, ItemEnd::kStay);
    ASSERT_EQ(s.console.column(), c.column);
    const int writesBefore = s.screen.writes;
    s.console.printText(c.item, c.end);
    EXPECT_EQ(s.screen.text, filler + c.screen)
        << "item of " << c.item.size() << " at " << c.column;
    EXPECT_EQ(s.console.column(), c.columnAfter)
        << "item of " << c.item.size() << " at " << c.column;
    EXPECT_LE(s.screen.writes - writesBefore, 1);  // one item, one write
  }
}

TEST(PrintItem, NumberItemsCarryTheirTrailingBlank) {
  ScriptedConsole s({});
  s.console.printText(std::string(65, '.'), ItemEnd::kStay);
  s.console.printNumber(1234567890123, ItemEnd::kEndLine);
  s.console.printText("cifre di N:", ItemEnd::kStay);
  s.console.printNumber(3, ItemEnd::kEndLine);
  s.console.printText("tempo di calcolo:", ItemEnd::kStay);
  s.console.printNumber(0, ItemEnd::kStay);
  s.console.printText("secondi", ItemEnd::kEndLine);
  EXPECT_EQ(s.screen.text, std::string(65, '.') +
                               " 1234567890123 \n"
                               "cifre di N: 3 \n"
                               "tempo di calcolo: 0 secondi\n");
}

TEST(PrintItem, CodePageBytesReachTheScreenAsOneColumnEach) {
  ScriptedConsole s({});
  s.console.printNumber(2, ItemEnd::kStay);
  s.console.printText(")  ", ItemEnd::kStay);
  s.console.printNumber(3, ItemEnd::kStay);
  s.console.printText(" \x8A PRIMO", ItemEnd::kStay);
  EXPECT_EQ(s.console.column(), 17);
  EXPECT_EQ(s.screen.text, " 2 )   3  \xC3\xA8 PRIMO");
}

TEST(PrintItem, ClearScreenReturnsToColumnZero) {
  ScriptedConsole s({});
  s.console.printText("abc", ItemEnd::kStay);
  s.console.clearScreen();
  EXPECT_EQ(s.screen.clears, 1);
  EXPECT_EQ(s.console.column(), 0);
  s.console.printText(std::string(80, 'x'), ItemEnd::kStay);
  EXPECT_EQ(s.screen.text, "abc" + std::string(80, 'x'));
}

constexpr const char* kNumberPrompt = "quanti PRIMI a partire da N vuoi? ";

struct NumberReplyCase {
  const char* reply;
  double value;
};

TEST(NumberReply, AcceptedReplies) {
  const std::vector<NumberReplyCase> cases = {
      {"12 3", 123}, {"+5", 5},   {"1e3", 1000}, {"", 0},      {"   ", 0},
      {" 7 ", 7},    {"-3", -3},  {"2.5", 2.5},  {"1D2", 100}, {"\t4\t", 4},
      {"5.", 5},     {".5", 0.5}, {"1e-999", 0}, {"0", 0},     {"007", 7},
  };
  for (const NumberReplyCase& c : cases) {
    ScriptedConsole s({c.reply});
    EXPECT_EQ(s.console.inputNumber(kNumberPrompt, false), c.value) << '"' << c.reply << '"';
    EXPECT_EQ(s.screen.text, std::string(kNumberPrompt) + c.reply + "\n");
    EXPECT_EQ(s.input.rows, std::vector<std::string>{std::string(kNumberPrompt)});
  }
}

TEST(NumberReply, RejectedRepliesAreAskedAgain) {
  const std::string redo = "\nRedo from start\n";
  const std::string overflow = "\nOverflow\nRedo from start\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"12abc", redo},      {"1,2", redo},
      {"abc", redo},        {"-", redo},
      {".", redo},          {"+", redo},
      {"- .", redo},        {"1e", redo},
      {"1e+", redo},        {"5 x", redo},
      {"1e999", overflow},  {"-1e999", overflow},
      {"1e999x", overflow}, {"1" + std::string(20, '0') + "e300", overflow},
  };
  for (const auto& [reply, message] : cases) {
    ScriptedConsole s({reply, "2"});
    EXPECT_EQ(s.console.inputNumber(kNumberPrompt, false), 2) << '"' << reply << '"';
    EXPECT_EQ(s.screen.text,
              std::string(kNumberPrompt) + reply + "\n" + message + kNumberPrompt + "2\n");
  }
}

struct TextReplyCase {
  const char* reply;
  std::optional<std::string> accepted;  // nothing: "Redo from start"
};

TEST(TextReply, QuotesCommasAndBlanks) {
  const std::vector<TextReplyCase> cases = {
      {"   abc   ", "abc"},
      {"\"a,b\"", "a,b"},
      {"a,b", std::nullopt},
      {"abc,", std::nullopt},
      {",", std::nullopt},
      {"\"ab\" x", std::nullopt},
      {"\"ab\",", std::nullopt},
      {"\"ab\"   ", "ab"},
      {"\"ab", "ab"},
      {"\"ab  ", "ab  "},
      {"  \"  ab  \"", "  ab  "},
      {"\"\"", ""},
      {"\t s ", "s"},
      {" s ", "s"},
      {"", ""},
      {"   ", ""},
      {"a\"b", "a\"b"},
      {"12a", "12a"},
      {"s\t", "s\t"},
  };
  const std::string prompt = "introduci il numero iniziale N : ";
  for (const TextReplyCase& c : cases) {
    ScriptedConsole s({c.reply, "ok"});
    const std::optional<std::string> reply = s.console.inputText(prompt, false);
    if (c.accepted) {
      EXPECT_EQ(reply, c.accepted) << '"' << c.reply << '"';
      EXPECT_EQ(s.screen.text, prompt + c.reply + "\n");
    } else {
      EXPECT_EQ(reply, "ok") << '"' << c.reply << '"';
      EXPECT_EQ(s.screen.text, prompt + c.reply + "\n\nRedo from start\n" + prompt + "ok\n");
    }
  }
}

TEST(TextReply, AskMarkFollowsThePromptEveryTime) {
  ScriptedConsole s({"a,b", " s "});
  EXPECT_EQ(s.console.inputText(" ", true), "s");
  EXPECT_EQ(s.screen.text, " ? a,b\n\nRedo from start\n ?  s \n");
  EXPECT_EQ(s.input.rows, (std::vector<std::string>{" ? ", " ? "}));
}

TEST(TextReply, CodePageReplies) {
  ScriptedConsole s({"\xC3\xA8"});  // è, typed as UTF-8
  EXPECT_EQ(s.console.inputText("? ", false), "\x8A");
  EXPECT_EQ(s.screen.text, "? \xC3\xA8\n");
}

TEST(Reply, EndOfInputEndsTheLineAndGivesNothing) {
  ScriptedConsole numberEnd({});
  EXPECT_EQ(numberEnd.console.inputNumber(kNumberPrompt, false), std::nullopt);
  EXPECT_EQ(numberEnd.screen.text, std::string(kNumberPrompt) + "\n");
  EXPECT_EQ(numberEnd.console.column(), 0);

  ScriptedConsole textEnd({"x,y"});  // ends while asking again
  EXPECT_EQ(textEnd.console.inputText(" ", true), std::nullopt);
  EXPECT_EQ(textEnd.screen.text, " ? x,y\n\nRedo from start\n ? \n");
  EXPECT_EQ(textEnd.console.column(), 0);
}

TEST(Reply, PromptAndReplyWrapAtTheRightEdge) {
  // A prompt is never moved to a new row; prompt and reply wrap by characters.
  ScriptedConsole s({std::string(20, 'r'), std::string(5, 'r')});
  s.console.printText(std::string(70, '.'), ItemEnd::kStay);
  EXPECT_EQ(s.console.inputText("abcdefghijklmno", false), std::string(20, 'r'));
  EXPECT_EQ(s.screen.text,
            std::string(70, '.') + "abcdefghij\nklmno" + std::string(20, 'r') + "\n");
  EXPECT_EQ(s.input.rows, std::vector<std::string>{"klmno"});

  // A reply that ends on column 80 leaves no empty row.
  s.screen.text.clear();
  s.console.printText(std::string(72, '.'), ItemEnd::kStay);
  EXPECT_EQ(s.console.inputText("abc", false), std::string(5, 'r'));
  EXPECT_EQ(s.screen.text, std::string(72, '.') + "abc" + std::string(5, 'r') + "\n");
  // The row handed to the reader holds what stood before the prompt.
  EXPECT_EQ(s.input.rows.back(), std::string(72, '.') + "abc");
}

// A line reader that shows the reply itself, as a terminal's editor does.
class EchoingInput : public LineInput {
 public:
  EchoingInput(RecordingScreen& screen, std::string reply) : screen_(screen), reply_(reply) {}
  std::optional<InputLine> readLine(std::string_view, int) override {
    screen_.write(reply_);
    return InputLine{reply_, true};
  }

 private:
  RecordingScreen& screen_;
  std::string reply_;
};

TEST(Reply, AnEchoedReplyIsNotWrittenAgain) {
  RecordingScreen screen;
  EchoingInput input(screen, "12");
  testing::FixedClock clock({0});
  Console console(screen, input, clock);
  EXPECT_EQ(console.inputNumber(kNumberPrompt, false), 12);
  EXPECT_EQ(screen.text, std::string(kNumberPrompt) + "12\n");
  EXPECT_EQ(console.column(), 0);
}

TEST(Clock, ReadingsAreRoundedToSinglePrecision) {
  ScriptedConsole s({}, {36000.27, 36002.57});
  const double start = s.console.clockSeconds();
  const double end = s.console.clockSeconds();
  EXPECT_EQ(start, 36000.26953125);
  EXPECT_EQ(end, 36002.5703125);
  EXPECT_EQ(end - start, 2.30078125);
  EXPECT_EQ(numberText(end - start), " 2.30078125");
  EXPECT_EQ(s.clock.reads, 2);
}

}  // namespace
}  // namespace primi
