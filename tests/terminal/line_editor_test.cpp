#include "terminal/line_editor.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/typed_keys.hpp"

namespace primi {
namespace {

using testing::kBackspace;
using testing::kClear;
using testing::kCtrlD;
using testing::kCtrlK;
using testing::kCtrlW;
using testing::kDelete;
using testing::kDown;
using testing::kEnd;
using testing::kHome;
using testing::kLeft;
using testing::kRight;
using testing::kUp;
using testing::type;
using testing::visible;

struct EditCase {
  const char* name;
  std::string keys;
  std::string line;  // code page 437
  int cursor;
};

std::vector<EditCase> editCases() {
  std::vector<EditCase> cases = {
      {"plain typing", "abc", "abc", 3},
      {"insertion in the middle", "ac" + kLeft + "b", "abc", 2},
      {"insertion at the start", "bc" + kHome + "a", "abc", 1},
      {"left, single-shift form", "ac\x1bODb", "abc", 2},
      {"right, both forms", "abc" + kHome + kRight + "\x1bOC" + "x", "abxc", 3},
      {"right at the end does nothing", "ab" + kRight + kRight, "ab", 2},
      {"left at the start does nothing", "ab" + kHome + kLeft + "x", "xab", 1},
      {"backspace 127 at the end", "abc\x7f", "ab", 2},
      {"backspace 8 at the end", "abc\x08", "ab", 2},
      {"backspace in the middle", "abc" + kLeft + kBackspace, "ac", 1},
      {"backspace at the start does nothing", "abc" + kHome + kBackspace, "abc", 0},
      {"delete at the start", "abc" + kHome + kDelete, "bc", 0},
      {"delete in the middle", "abc" + kLeft + kLeft + kDelete, "ac", 1},
      {"delete at the end does nothing", "abc" + kDelete, "abc", 3},
      {"ctrl-u clears the line", "abc" + kLeft + kClear + "x", "x", 1},
      {"ctrl-u on an empty line", kClear + "a", "a", 1},
      {"ctrl-w the word before the cursor", "ab cd" + kCtrlW, "ab ", 3},
      {"ctrl-w the blanks and the word before them", "ab cd  " + kCtrlW, "ab ", 3},
      {"ctrl-w inside a word", "ab cd" + kLeft + kCtrlW + "x", "ab xd", 4},
      {"ctrl-w at the start does nothing", "ab" + kHome + kCtrlW, "ab", 0},
      {"ctrl-w on blanks alone", "   " + kCtrlW + "a", "a", 1},
      {"ctrl-k the line from the cursor on", "abcd" + kLeft + kLeft + kCtrlK, "ab", 2},
      {"ctrl-k at the end does nothing", "ab" + kCtrlK, "ab", 2},
      {"ctrl-k at the start", "ab" + kHome + kCtrlK + "c", "c", 1},
      {"109, left twice, backspace, 10, end, backspace",
       "109" + kLeft + kLeft + kBackspace + "10" + kEnd + kBackspace, "100", 3},
      // Typed UTF-8 is one character, stored as its code page 437 byte.
      {"e grave is 0x8A", "perch\xc3\xa8", "perch\x8a", 6},
      {"e grave inserted in the middle", "ab" + kLeft + "\xc3\xa8",
       "a\x8a"
       "b",
       2},
      {"a box-drawing character", "\xe2\x94\x80", "\xc4", 1},
      {"euro sign: not in the page",
       "a\xe2\x82\xac"
       "b",
       "a?b", 3},
      {"a four-byte character", "\xf0\x9f\x98\x80", "?", 1},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "a?b", 3},
      {"a lead cut by an ASCII byte",
       "\xc3"
       "a",
       "?a", 2},
      {"an overlong slash", "\xc0\xaf", "??", 2},
      {"an overlong carriage return stays out", "\xe0\x80\x8d", "???", 3},
      {"a surrogate", "\xed\xa0\x80", "???", 3},
      {"a lead cut by an escape sequence", "a\xc3" + kLeft + "b", "ab?", 2},
      // Escape sequences are taken whole; unknown ones change nothing.
      {"cursor up and down", "ab\x1b[A\x1b[B", "ab", 2},
      {"ctrl-left with parameters", "ab\x1b[1;5Dc", "abc", 3},
      {"bracketed paste marks", "\x1b[200~pasted\x1b[201~", "pasted", 6},
      {"a function key", "a\x1b[15~", "a", 1},
      {"a private-mode sequence", "a\x1b[?25h", "a", 1},
      {"a single-shift function key", "a\x1bOP", "a", 1},
      // A lone Esc is ignored, and the key after it taken.
      {"escape then digits",
       "12\x1b"
       "345",
       "12345", 5},
      {"escape then a letter", "a\x1bxc", "axc", 3},
      {"escape then a parenthesis", "a\x1b(Bc", "a(Bc", 4},
      {"escape then enter's neighbour ctrl-a",
       "bc\x1b\x01"
       "a",
       "abc", 1},
      // Strings are consumed to their end, the bytes after them typed.
      {"a window title ended by BEL",
       "ab\x1b]0;title\x07"
       "c",
       "abc", 3},
      {"a window title ended by ST", "ab\x1b]2;t\xc3\xa8tle\x1b\\c", "abc", 3},
      {"a DCS string", "a\x1bP1$r0m\x1b\\b", "ab", 2},
      {"an APC string", "a\x1b_Gf=100;AAAA\x1b\\b", "ab", 2},
      {"PM and SOS strings", "a\x1b^pm\x1b\\\x1bXsos\x1b\\b", "ab", 2},
      {"BEL cuts a DCS, as any control", "a\x1bPx\x07y", "ay", 2},
      {"a string cut by ctrl-a",
       "bc\x1b]0;ti\x01"
       "a",
       "abc", 1},
      {"a string cut by a sequence",
       "ab\x1b]0;ti\x1b[D"
       "c",
       "acb", 2},
      {"a string cut at the end", "ab\x1b]0;title", "ab", 2},
      {"escape escape then a key",
       "ab\x1b\x1b[D"
       "c",
       "acb", 2},
      {"a control sequence with an intermediate", "ab\x1b[1 Dc", "abc", 3},
      {"escape sequence cut at the end", "ab\x1b[3", "ab", 2},
      {"lone escape at the end", "ab\x1b", "ab", 2},
      {"single shift cut at the end", "ab\x1bO", "ab", 2},
      {"a sequence cut by ctrl-a",
       "ab\x1b[\x01"
       "c",
       "cab", 1},
      // Other control characters are ignored.
      {"tab and other controls", "a\tb\x02\x07\x0e\x1c", "ab", 2},
      {"ctrl-z leaves the line as it is", "ab\x1a", "ab", 2},
      {"a cursor report leaves the line as it is", "ab\x1b[12;40Rc", "abc", 3},
      {"not quite a cursor report", "a\x1b[12;R\x1b[;4R\x1b[1;2;3R\x1b[1?2Rb", "ab", 2},
      {"ctrl-d on a non-empty line", "ab" + kCtrlD + "c", "abc", 3},
  };
  const std::vector<std::string> homes = {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x01"};
  const std::vector<std::string> ends = {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~", "\x05"};
  for (const std::string& home : homes) cases.push_back({"home", "bc" + home + "a", "abc", 1});
  for (const std::string& end : ends) cases.push_back({"end", "ab" + kHome + end + "c", "abc", 3});
  return cases;
}

TEST(LineEditorTest, KeysEditTheLine) {
  for (const EditCase& c : editCases()) {
    LineEditor editor;
    type(editor, c.keys);
    EXPECT_EQ(visible(editor.text()), visible(c.line)) << c.name << ": " << visible(c.keys);
    EXPECT_EQ(editor.cursor(), c.cursor) << c.name << ": " << visible(c.keys);
  }
}

TEST(LineEditorTest, EventsTellWhatAKeyDid) {
  struct EventCase {
    const char* name;
    std::string before;
    std::string key;
    EditEvent event;
  };
  const std::vector<EventCase> cases = {
      {"a character", "", "a", EditEvent::kChanged},
      {"a cursor move", "ab", kLeft, EditEvent::kChanged},
      {"left at the start", "", kLeft, EditEvent::kNone},
      {"backspace on an empty line", "", kBackspace, EditEvent::kNone},
      {"the first byte of a character", "", "\xc3", EditEvent::kNone},
      {"carriage return", "ab", "\r", EditEvent::kLineDone},
      {"line feed", "ab", "\n", EditEvent::kLineDone},
      {"enter on an empty line", "", "\r", EditEvent::kLineDone},
      {"ctrl-d on an empty line", "", kCtrlD, EditEvent::kEndOfInput},
      {"ctrl-d on a line emptied by ctrl-u", "ab" + kClear, kCtrlD, EditEvent::kEndOfInput},
      {"ctrl-d on a non-empty line", "ab", kCtrlD, EditEvent::kNone},
      {"ctrl-d in the middle of an escape sequence", "\x1b[", kCtrlD, EditEvent::kEndOfInput},
      {"ctrl-c", "ab", "\x03", EditEvent::kInterrupt},
      {"ctrl-c cuts an escape sequence", "\x1b[1", "\x03", EditEvent::kInterrupt},
      {"enter cuts a string", "ab\x1b]0;ti", "\r", EditEvent::kLineDone},
      {"ctrl-c cuts a string", "ab\x1bPti", "\x03", EditEvent::kInterrupt},
      {"the end of a window title", "ab\x1b]0;ti", "\x07", EditEvent::kNone},
      {"ctrl-z", "ab", "\x1a", EditEvent::kSuspend},
      {"a cursor report", "ab", "\x1b[12;40R", EditEvent::kCursorReport},
      {"a report without its column", "ab", "\x1b[12;R", EditEvent::kNone},
      {"a report of three numbers", "ab", "\x1b[1;2;3R", EditEvent::kNone},
      {"ctrl-w on an empty line", "", kCtrlW, EditEvent::kNone},
      {"ctrl-k at the end", "ab", kCtrlK, EditEvent::kNone},
      {"up with nothing taken before", "ab", kUp, EditEvent::kNone},
      {"down on the line being typed", "ab", kDown, EditEvent::kNone},
      {"enter cuts a character", "a\xc3", "\r", EditEvent::kLineDone},
  };
  for (const EventCase& c : cases) {
    LineEditor editor;
    type(editor, c.before);
    EXPECT_EQ(type(editor, c.key), c.event) << c.name;
  }
}

// Types each line and Enter in turn; gives the lines as taken.
std::vector<std::string> takeLines(LineEditor& editor, const std::vector<std::string>& lines) {
  std::vector<std::string> taken;
  for (const std::string& keys : lines) {
    editor.startLine(0);
    type(editor, keys);
    taken.emplace_back(editor.text());
    EXPECT_EQ(type(editor, "\r"), EditEvent::kLineDone);
  }
  return taken;
}

// An ESC with nothing after it for a while is a key of its own, ignored: the
// bytes after it are keys, those that could begin a sequence too.
TEST(LineEditorTest, ALoneEscapeLeavesTheNextKeyAlone) {
  for (const std::string after : {"[", "O", "]", "P", "x", "3"}) {
    LineEditor editor;
    type(editor, "ab\x1b");
    EXPECT_TRUE(editor.escapePending()) << after;
    editor.lonelyEscape();
    EXPECT_FALSE(editor.escapePending()) << after;
    type(editor, after + "D");
    EXPECT_EQ(editor.text(), "ab" + after + "D") << after;
  }
  // Only an ESC by itself waits; a sequence begun does not.
  LineEditor editor;
  type(editor, "\x1b[");
  EXPECT_FALSE(editor.escapePending());
  editor.lonelyEscape();
  type(editor, "D");
  EXPECT_EQ(editor.text(), "");
}

// The column of a cursor report, counted from 0; the numbers may be long.
TEST(LineEditorTest, ACursorReportGivesItsColumn) {
  const struct {
    std::string report;
    int column;
  } cases[] = {{"\x1b[1;1R", 0}, {"\x1b[24;80R", 79}, {"\x1b[0003;0120R", 119}};
  for (const auto& c : cases) {
    LineEditor editor;
    EXPECT_EQ(type(editor, c.report), EditEvent::kCursorReport) << visible(c.report);
    EXPECT_EQ(editor.reportedColumn(), c.column) << visible(c.report);
  }
}

TEST(LineEditorTest, UpAndDownRecallTheLinesTakenBefore) {
  struct HistoryCase {
    const char* name;
    std::vector<std::string> lines;  // the keys of each line, Enter after each
    std::vector<std::string> taken;
  };
  const std::vector<HistoryCase> cases = {
      {"up with nothing taken before", {kUp + "a"}, {"a"}},
      {"up shows the newest first", {"a", "b", kUp}, {"a", "b", "b"}},
      {"up twice the one before", {"a", "b", kUp + kUp}, {"a", "b", "a"}},
      {"up stops at the oldest", {"a", "b", kUp + kUp + kUp + kUp}, {"a", "b", "a"}},
      {"down past the newest: the line typed", {"a", "xy" + kUp + kDown + "z"}, {"a", "xyz"}},
      {"down on the line typed does nothing", {"a", "b" + kDown}, {"a", "b"}},
      {"the cursor at the end of the line recalled", {"abc", kUp + "d"}, {"abc", "abcd"}},
      {"an edited line recalled is taken as edited and kept as it was",
       {"abc", kUp + kBackspace + "X", kUp + kUp},
       {"abc", "abX", "abc"}},
      {"moving on drops the edit", {"a", "b", kUp + "!" + kUp + kDown}, {"a", "b", "b"}},
      {"the line typed stays as it was left", {"abc", "x" + kUp + kClear + kDown}, {"abc", "x"}},
      {"empty lines are not kept", {"a", "", kUp}, {"a", "", "a"}},
      {"a repeat of the newest is kept once", {"a", "b", "b", kUp + kUp}, {"a", "b", "b", "a"}},
      {"an older repeat is kept again", {"a", "b", "a", kUp + kUp + kUp}, {"a", "b", "a", "a"}},
  };
  for (const HistoryCase& c : cases) {
    LineEditor editor;
    EXPECT_EQ(takeLines(editor, c.lines), c.taken) << c.name;
  }
}

// Each history recalls the lines taken in it alone; a line read in none is
// kept nowhere and recalls nothing.
TEST(LineEditorTest, EachHistoryRecallsItsOwnLines) {
  LineEditor editor;
  const auto take = [&editor](int history, const std::string& keys) {
    editor.startLine(history);
    type(editor, keys);
    std::string taken(editor.text());
    EXPECT_EQ(type(editor, "\r"), EditEvent::kLineDone);
    return taken;
  };
  take(0, "100");
  take(1, "3");
  take(kNoHistory, "s");
  take(0, "200");
  take(1, "");
  take(1, "3");
  take(kNoHistory, "s");
  EXPECT_EQ(take(0, kUp), "200");
  EXPECT_EQ(take(0, kUp + kUp), "100");
  EXPECT_EQ(take(1, kUp), "3");
  EXPECT_EQ(take(1, kUp + kUp), "3");  // kept once: an empty line and a repeat are not kept
  EXPECT_EQ(take(kNoHistory, kUp + "n"), "n");
  // The 100 taken again is the newest of its history now.
  EXPECT_EQ(take(0, kUp), "100");
  EXPECT_EQ(take(0, kUp + kUp), "200");
}

TEST(LineEditorTest, TheHistoryKeepsTheNewestLines) {
  LineEditor editor;
  std::vector<std::string> lines;
  for (int i = 0; i <= LineEditor::kHistorySize; ++i) lines.push_back(std::to_string(i));
  lines.push_back(std::to_string(LineEditor::kHistorySize));  // a repeat takes no place
  takeLines(editor, lines);
  std::string up;
  for (int i = 0; i < LineEditor::kHistorySize; ++i) up += kUp;
  EXPECT_EQ(takeLines(editor, {up, up + kUp}), (std::vector<std::string>{"1", "2"}));
}

TEST(LineEditorTest, TheLineHoldsAtMost255Characters) {
  LineEditor editor;
  EXPECT_EQ(type(editor, std::string(254, '1')), EditEvent::kChanged);
  EXPECT_EQ(type(editor, "\xc3\xa8"), EditEvent::kChanged);  // the 255th
  EXPECT_EQ(type(editor, "2"), EditEvent::kBell);
  // The rest of a run of refused characters rings no more: a paste rings once.
  EXPECT_EQ(type(editor, "\xc3\xa8" + std::string(10000, '2')), EditEvent::kNone);
  EXPECT_EQ(type(editor, kHome + "3"), EditEvent::kBell);  // in the middle as well
  EXPECT_EQ(type(editor, kUp + "4"), EditEvent::kNone);    // a key that changes nothing
  EXPECT_EQ(editor.text(), std::string(254, '1') + "\x8a");
  EXPECT_EQ(editor.cursor(), 0);
  // Room made, a character goes in again.
  EXPECT_EQ(type(editor, kDelete + "3"), EditEvent::kChanged);
  EXPECT_EQ(editor.text(), "3" + std::string(253, '1') + "\x8a");
  // A cut character gives '?'s until the line is full; the rest is refused.
  type(editor, kEnd + kBackspace + kBackspace);
  EXPECT_EQ(type(editor,
                 "\xe2\x82"
                 "a"),
            EditEvent::kBell);
  EXPECT_EQ(editor.text(), "3" + std::string(252, '1') + "??");
}

TEST(LineEditorTest, StartLineEmptiesTheLineAndDropsACutSequence) {
  LineEditor editor;
  type(editor, "ab\x1b[");
  editor.startLine();
  EXPECT_EQ(editor.text(), "");
  EXPECT_EQ(editor.cursor(), 0);
  type(editor, "D");
  EXPECT_EQ(editor.text(), "D");
  editor.startLine();
  type(editor, "\xc3");
  editor.startLine();
  type(editor, "\xa8");
  EXPECT_EQ(editor.text(), "?");
}

// Arbitrary bytes never break the line's invariants.
TEST(LineEditorTest, ArbitraryBytesKeepTheLineSound) {
  const unsigned seed = 20240611;
  std::mt19937 random(seed);
  LineEditor editor;
  for (int step = 0; step < 200000; ++step) {
    const auto byte = static_cast<unsigned char>(random() % 256);
    const EditEvent event = editor.feed(byte);
    const std::string_view text = editor.text();
    ASSERT_LE(text.size(), static_cast<std::size_t>(kMaxLineLength)) << "seed " << seed;
    ASSERT_LE(editor.cursor(), static_cast<int>(text.size())) << "seed " << seed;
    for (char c : text) {
      const auto stored = static_cast<unsigned char>(c);
      ASSERT_TRUE(stored >= 0x20 && stored != 0x7F) << "seed " << seed << " step " << step;
    }
    if (event >= EditEvent::kLineDone) editor.startLine();
  }
}

}  // namespace
}  // namespace primi
