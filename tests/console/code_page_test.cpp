#include "console/code_page.hpp"

#include <gtest/gtest.h>

#include <string>

namespace primi {
namespace {

// Every character survives the trip through UTF-8; the control bytes (which
// only a piped reply holds) but tab and line feed go out as their pictures,
// one column each, which read back as no control.
TEST(CodePageTest, EveryByteSurvivesTheTripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if ((b >= 0x20 && b != 0x7F) || b == '\t' || b == '\n') all += static_cast<char>(b);
  }
  EXPECT_EQ(utf8ToCp437(cp437ToUtf8(all)), all);
  EXPECT_EQ(cp437ToUtf8(std::string("1\0"
                                    "0\x01\x1b[\x1f\x7f\t\n",
                                    10)),
            "1\u2400"
            "0\u2401\u241b[\u241f\u2421\t\n");
  EXPECT_EQ(utf8ToCp437("\u2400\u241b"), "??");
}

TEST(CodePageTest, TheProgramsOneAccentShowsAsUtf8) {
  EXPECT_EQ(cp437ToUtf8("\x8A"), "\xC3\xA8");  // è
  EXPECT_EQ(utf8ToCp437("\xC3\xA8"), "\x8A");
}

TEST(CodePageTest, InvalidOrMissingCharactersBecomeQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  const Case cases[] = {
      {"\xE2\x82\xAC", "?"},         // the euro sign: not in the page
      {"\xC3", "?"},                 // cut at the end
      {"\xC3x", "?x"},               // cut by an ASCII byte
      {"\x80", "?"},                 // a lone continuation byte
      {"\xC0\x8A", "??"},            // an overlong form
      {"\xE0\x80\x8A", "???"},       // an overlong form of line feed
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"a\316\261b", "a\340b"},      // alpha
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

}  // namespace
}  // namespace primi
