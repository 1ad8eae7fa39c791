#include "list/result_rows.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fakes.hpp"

namespace primi {
namespace {

using testing::ScriptedConsole;

// The rows as the console's items print them, one item at a time: the
// independent answer for every row the writer builds.
void smallRowByItems(Console& console, double count, std::uint64_t prime) {
  console.printNumber(count, ItemEnd::kStay);
  console.printText(")  ", ItemEnd::kStay);
  console.printNumber(static_cast<double>(prime), ItemEnd::kStay);
  console.printText(" \x8A PRIMO", ItemEnd::kEndLine);
}

void largeRowByItems(Console& console, double count, const std::string& digits) {
  console.printNumber(count, ItemEnd::kStay);
  console.printText(")  p = ", ItemEnd::kStay);
  console.printText(digits, ItemEnd::kStay);
  console.printText(" \x8A PRIMO", ItemEnd::kEndLine);
}

struct SmallRowCase {
  double count;
  std::uint64_t prime;
  const char* screen;
};

TEST(ResultRowsTest, SmallRowsThatFitAreTheItemsOfTheRow) {
  const std::vector<SmallRowCase> cases = {
      {1, 3, " 1 )   3  è PRIMO\n"},
      {10, 1000000000039, " 10 )   1000000000039  è PRIMO\n"},
      {123456789012345, 9007199254740881, " 123456789012345 )   9007199254740881  è PRIMO\n"},
      // From 10^15 on, and for a count that is not whole, the number items.
      {1e15, 5, " 1000000000000000 )   5  è PRIMO\n"},
      {9999999999999998, 7, " 9999999999999998 )   7  è PRIMO\n"},
      {1e16, 7, " 1D+16 )   7  è PRIMO\n"},
      {2.5, 11, " 2.5 )   11  è PRIMO\n"},
      {0, 13, " 0 )   13  è PRIMO\n"},
  };
  for (const SmallRowCase& c : cases) {
    ScriptedConsole s({});
    ResultRows rows;
    rows.addSmall(s.console, c.count, c.prime);
    rows.flush(s.console);
    EXPECT_EQ(s.screen.text, c.screen) << c.count;
    ScriptedConsole items({});
    smallRowByItems(items.console, c.count, c.prime);
    EXPECT_EQ(s.screen.text, items.screen.text) << c.count;
    EXPECT_EQ(s.console.column(), 0);
  }
}

struct LargeRowCase {
  double count;
  std::string digits;
  std::string screen;
};

TEST(ResultRowsTest, LargeRowsFitEndAtColumn80OrWrapByTheItemRules) {
  const std::string d62(62, '7');
  const std::string d63(63, '7');
  const std::string d70(70, '3');
  const std::string d71(71, '3');
  const std::string d250 = "1" + std::string(248, '0') + "7";
  const std::vector<LargeRowCase> cases = {
      {1, "1000000000039", " 1 )  p = 1000000000039 è PRIMO\n"},
      // 10 + 62 + 8 = 80 columns: the row ends at the right edge, no empty row.
      {1, d62, " 1 )  p = " + d62 + " è PRIMO\n"},
      // 81 columns: " è PRIMO" no longer fits behind the number.
      {1, d63, " 1 )  p = " + d63 + "\n è PRIMO\n"},
      {10, d62, " 10 )  p = " + d62 + "\n è PRIMO\n"},
      // The number fits behind ")  p = " with 70 columns left, not with 69.
      {1, d70, " 1 )  p = " + d70 + "\n è PRIMO\n"},
      {1, d71, " 1 )  p = \n" + d71 + " è PRIMO\n"},
      {10, d70, " 10 )  p = \n" + d70 + " è PRIMO\n"},
      {3, d250,
       " 3 )  p = \n" + d250.substr(0, 80) + "\n" + d250.substr(80, 80) + "\n" +
           d250.substr(160, 80) + "\n" + d250.substr(240) + " è PRIMO\n"},
  };
  for (const LargeRowCase& c : cases) {
    SCOPED_TRACE(c.digits.size());
    ScriptedConsole s({});
    ResultRows rows;
    rows.addLarge(s.console, c.count, c.digits);
    rows.flush(s.console);
    EXPECT_EQ(s.screen.text, c.screen);
    ScriptedConsole items({});
    largeRowByItems(items.console, c.count, c.digits);
    EXPECT_EQ(s.screen.text, items.screen.text);
    EXPECT_EQ(s.console.column(), 0);
  }
}

// The count stepped in place through every carry, rows that fit and rows that
// wrap in turns, more rows than the buffer holds: the same screen as the items.
TEST(ResultRowsTest, ManyRowsInOrderWithTheCountSteppedInPlace) {
  ScriptedConsole s({});
  ScriptedConsole items({});
  ResultRows rows;
  const std::string wide(75, '9');
  for (int count = 1; count <= 12000; ++count) {
    const auto prime = static_cast<std::uint64_t>(1000000000000 + 2 * count + 1);
    if (count % 997 == 0) {
      rows.addLarge(s.console, count, wide);
      largeRowByItems(items.console, count, wide);
    } else if (count % 2 == 0) {
      rows.addLarge(s.console, count, std::to_string(prime));
      largeRowByItems(items.console, count, std::to_string(prime));
    } else {
      rows.addSmall(s.console, count, prime);
      smallRowByItems(items.console, count, prime);
    }
  }
  rows.flush(s.console);
  EXPECT_EQ(s.screen.text, items.screen.text);
  // A count that is not one more than the last starts its text afresh.
  for (const double count : {99.0, 100.0, 7.0, 8.0, 999999.0, 1000000.0}) {
    rows.addSmall(s.console, count, 3);
    smallRowByItems(items.console, count, 3);
  }
  rows.flush(s.console);
  EXPECT_EQ(s.screen.text, items.screen.text);
}

TEST(ResultRowsTest, RowsAreHeldUntilFlushedAndThenLeaveTheCursorAtColumnZero) {
  ScriptedConsole s({"x"});
  ResultRows rows;
  rows.addSmall(s.console, 1, 101);
  rows.addSmall(s.console, 2, 103);
  EXPECT_TRUE(rows.holdsRows());
  EXPECT_EQ(s.screen.text, "");
  rows.flush(s.console);
  EXPECT_FALSE(rows.holdsRows());
  EXPECT_EQ(s.screen.writes, 1);  // both rows in one call
  EXPECT_EQ(s.screen.text, " 1 )   101  è PRIMO\n 2 )   103  è PRIMO\n");
  // The line editor sees the prompt alone on its row.
  ASSERT_TRUE(s.console.inputText("prompt ", false));
  ASSERT_EQ(s.input.rows.size(), 1u);
  EXPECT_EQ(s.input.rows[0], "prompt ");
  rows.flush(s.console);  // nothing held: nothing written
  EXPECT_EQ(s.screen.text, " 1 )   101  è PRIMO\n 2 )   103  è PRIMO\nprompt x\n");
}

// A row that starts behind other text follows the items, after the rows held.
TEST(ResultRowsTest, ARowBehindOtherTextGoesThroughTheItems) {
  for (const int column : {3, 65, 70, 79, 80}) {
    SCOPED_TRACE(column);
    ScriptedConsole s({});
    ScriptedConsole items({});
    ResultRows rows;
    rows.addSmall(s.console, 1, 7);
    smallRowByItems(items.console, 1, 7);
    rows.flush(s.console);
    const std::string filler(static_cast<std::size_t>(column), '.');
    s.console.printText(filler, ItemEnd::kStay);
    items.console.printText(filler, ItemEnd::kStay);
    rows.addSmall(s.console, 2, 1000000000039);
    smallRowByItems(items.console, 2, 1000000000039);
    rows.addLarge(s.console, 3, "1000000000061");
    largeRowByItems(items.console, 3, "1000000000061");
    rows.flush(s.console);
    EXPECT_EQ(s.screen.text, items.screen.text);
    EXPECT_EQ(s.console.column(), 0);
  }
}

}  // namespace
}  // namespace primi
