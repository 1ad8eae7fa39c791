#include "terminal/line_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/code_page.hpp"
#include "support/terminal_screen.hpp"

namespace primi {
namespace {

const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kDelete = "\x1b[3~";
const std::string kBackspace = "\x7f";
const std::string kClear = "\x15";
const std::string kCtrlD = "\x04";
const std::string kCtrlW = "\x17";
const std::string kCtrlK = "\x0b";
const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";

// Feeds every byte of keys; gives the weightiest event seen.
EditEvent type(LineEditor& editor, const std::string& keys) {
  EditEvent weightiest = EditEvent::kNone;
  for (char c : keys) {
    const EditEvent event = editor.feed(static_cast<unsigned char>(c));
    if (event > weightiest) weightiest = event;
  }
  return weightiest;
}

std::string visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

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

// The rows a terminal `width` columns wide shows for a prompt of `column`
// characters 'p' followed by the line, trailing blanks dropped.
std::vector<std::string> expectedRows(int column, std::string_view line, int width) {
  std::vector<std::string> cells(static_cast<std::size_t>(column), "p");
  for (char c : line) cells.push_back(cp437ToUtf8(std::string(1, c)));
  std::vector<std::string> rows;
  for (std::size_t first = 0; first < cells.size(); first += static_cast<std::size_t>(width)) {
    std::string row;
    for (std::size_t k = first; k < cells.size() && k < first + static_cast<std::size_t>(width);
         ++k) {
      row += cells[k];
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

// Where the next character written goes on `screen`, counted from the first
// column of its row `origin` in a terminal `width` columns wide: a cursor
// waiting to wrap in the last column stands for the next row's start.
int writingOffset(const testing::TerminalScreen& screen, int origin, int width) {
  return (screen.cursorRow() - origin) * width + screen.cursorColumn() +
         (screen.wrapPending() ? 1 : 0);
}

// Whether a cursor before offset `offset` of a line `end` cells long shows
// waiting to wrap, as the terminal leaves it after writing the line: at the
// end of a line that fills its last row. Anywhere else it stands on the cell.
bool waitsAt(int offset, int end, int width) {
  return offset > 0 && offset == end && offset % width == 0;
}

// The rows from `origin` on show the prompt and the line and nothing after
// them, and the cursor stands before the editor's cursor.
void expectScreen(const testing::TerminalScreen& screen, int origin, int column,
                  const LineEditor& editor, int width, const std::string& where) {
  const std::vector<std::string> rows = expectedRows(column, editor.text(), width);
  const int rowCount = std::max(screen.rowCount() - origin, static_cast<int>(rows.size()));
  for (int r = 0; r < rowCount; ++r) {
    const std::string expected =
        r < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r)] : "";
    ASSERT_EQ(screen.row(origin + r), expected) << where << ", row " << r;
  }
  const int cursorOffset = column + editor.cursor();
  const int end = column + static_cast<int>(editor.text().size());
  ASSERT_EQ(writingOffset(screen, origin, width), cursorOffset) << where;
  ASSERT_EQ(screen.wrapPending(), waitsAt(cursorOffset, end, width)) << where;
}

// What the model terminal answers to kCursorQuestion: the row on the screen
// and the column of the cursor, its width, and the cursor's column after the
// question.
struct Answer {
  int row;
  int column;
  int width;
  int columnAfter;
};

Answer ask(testing::TerminalScreen& screen) {
  screen.takeReplies();
  screen.feed(kCursorQuestion);
  const std::string replies = screen.takeReplies();
  Answer answer{};
  int row = 0;
  EXPECT_EQ(std::sscanf(replies.c_str(), "\x1b[%d;%dR\x1b[%*d;%dR\x1b[%d;%dR", &answer.row,
                        &answer.column, &answer.width, &row, &answer.columnAfter),
            5)
      << visible(replies);
  EXPECT_EQ(row, answer.row) << visible(replies);
  --answer.row, --answer.column, --answer.columnAfter;
  return answer;
}

// The view, drawn on a model terminal behind a prompt, shows the line and the
// cursor where they belong after every key and after every change of the
// terminal's width, on any width. At the end it leaves the next row to the
// "\n" that ends the line, or, erasing the line, the cursor where the prompt
// left it, so that the line written there afresh (a tee's copy) reads right.
TEST(LineViewTest, TheScreenShowsTheLineAfterEveryKeyAndResize) {
  const std::vector<std::string> keys = {"a",
                                         "b",
                                         "7",
                                         "\xc3\xa8",
                                         kLeft,
                                         kLeft,
                                         kRight,
                                         kHome,
                                         kEnd,
                                         kBackspace,
                                         kDelete,
                                         kClear,
                                         kCtrlW,
                                         kCtrlK,
                                         " ",
                                         std::string(40, 'x'),
                                         std::string(9, 'y'),
                                         std::string(255, 'z')};
  const std::vector<int> widths = {80, 120, 33, 20, 7, 1};
  const unsigned seed = 7;
  std::mt19937 random(seed);
  for (int firstWidth : widths) {
    for (int column : {0, 3, 6, 7, 14, 19, 20, 32, 33, 40, 79, 80}) {
      for (int round = 0; round < 6; ++round) {
        const std::string where = "width " + std::to_string(firstWidth) + ", column " +
                                  std::to_string(column) + ", round " + std::to_string(round) +
                                  ", seed " + std::to_string(seed);
        int width = firstWidth;
        testing::TerminalScreen screen(width);
        const std::string prompt(static_cast<std::size_t>(column), 'p');
        screen.feed(prompt);
        LineEditor editor;
        LineView view;
        std::string out;
        view.begin(prompt, width);
        int origin = 0;
        const int steps = static_cast<int>(random() % 40);
        std::string typed;
        for (int step = 0; step < steps; ++step) {
          out.clear();
          const unsigned choice = random() % 16;
          if (choice == 0 || choice == 2) {
            // The terminal cuts its rows or reflows them; from where it then
            // reports the cursor, and what an earlier change showed, the view
            // works out which, also where the column alone could not tell.
            const bool reflow = choice == 2;
            width = widths[random() % widths.size()];
            typed +=
                std::string(reflow ? "<reflow to " : "<resize to ") + std::to_string(width) + ">";
            int rowsUp = view.cursorRow();
            if (reflow) {
              screen.resize(width, testing::TerminalScreen::Resize::kReflow, &origin);
              rowsUp = screen.cursorRow() - origin;
            } else {
              screen.resize(width);
            }
            LineView::ResizeHistory seen(reflow ? LineView::Resizing::kReflow
                                                : LineView::Resizing::kCut);
            LineView::ResizeHistory seenBefore = seen;
            EXPECT_EQ(view.rowsAfterResize(width, screen.cursorColumn(), seenBefore), rowsUp)
                << where << ", keys " << visible(typed);
            const Answer answer = ask(screen);
            ASSERT_EQ(answer.width, width) << where;
            view.resize(answer.width, answer.row, answer.column, answer.columnAfter, seen,
                        editor.text(), editor.cursor(), out);
          } else if (choice == 1) {
            // A stop: the line finished, the shell's rows, the way back.
            typed += "<stop>";
            view.finish(out);
            screen.feed(out + "\r\n[1]+  Stopped\r\n");
            origin = screen.cursorRow();
            out.clear();
            view.redraw(width, 0, editor.text(), editor.cursor(), out);
          } else {
            const std::string& key = keys[random() % keys.size()];
            typed += key;
            type(editor, key);
            view.draw(editor.text(), editor.cursor(), out);
          }
          screen.feed(out);
          expectScreen(screen, origin, column, editor, width, where + ", keys " + visible(typed));
        }
        out.clear();
        if (round % 2 == 0) {
          view.finish(out);
          screen.feed(out + "\r\n");  // the console's "\n", as the terminal driver sends it
          const int end = column + static_cast<int>(editor.text().size());
          EXPECT_EQ(screen.cursorRow(), origin + (end == 0 ? 1 : (end - 1) / width + 1)) << where;
          EXPECT_EQ(screen.cursorColumn(), 0) << where;
          const std::vector<std::string> rows = expectedRows(column, editor.text(), width);
          for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(screen.row(origin + static_cast<int>(r)), rows[r]) << where;
          }
        } else {
          view.erase(out);
          screen.feed(out);
          const std::vector<std::string> promptRows = expectedRows(column, "", width);
          for (int r = origin; r < screen.rowCount(); ++r) {
            const std::size_t k = static_cast<std::size_t>(r - origin);
            EXPECT_EQ(screen.row(r), k < promptRows.size() ? promptRows[k] : "") << where;
          }
          // The console's copy of the line, as a tee puts it behind the prompt:
          // rows ended at the console's 80 columns, and wrapped by the terminal.
          std::string copy;
          std::vector<std::string> copyRows = {std::string(prompt)};
          int consoleColumn = column;
          for (char c : editor.text()) {
            if (consoleColumn == kScreenWidth) {
              copy += "\r\n";
              copyRows.emplace_back();
              consoleColumn = 0;
            }
            copy += cp437ToUtf8(std::string(1, c));
            copyRows.back() += c;
            ++consoleColumn;
          }
          screen.feed(copy + "\r\n");
          int r = origin;
          for (const std::string& consoleRow : copyRows) {
            for (const std::string& row : expectedRows(0, consoleRow, width)) {
              EXPECT_EQ(screen.row(r++), row) << where;
            }
            if (consoleRow.empty()) ++r;
          }
          EXPECT_EQ(screen.cursorRow(), r) << where;
          EXPECT_EQ(screen.cursorColumn(), 0) << where;
        }
        EXPECT_TRUE(screen.unknownSequences().empty()) << where;
      }
    }
  }
}

// After a change of width the column the terminal reports tells a terminal
// that cut its rows from one that reflowed them, and so how many rows the
// origin is above the cursor; where it cannot, what an earlier change showed
// decides, and when nothing has, reflowing. The prompt has 33 characters.
TEST(LineViewTest, TheRowsToTheOriginAfterAResize) {
  using Resizing = LineView::Resizing;
  struct Case {
    const char* name;
    int from;
    int length;  // of the line, the cursor at its end
    int to;
    int column;  // as the terminal reports it
    Resizing seenBefore;
    int rows;
    Resizing seenAfter;
  };
  const Resizing unknown = Resizing::kUnknown;
  const Resizing cut = Resizing::kCut;
  const Resizing reflow = Resizing::kReflow;
  const Case cases[] = {
      {"80 to 40, cut", 80, 30, 40, 39, unknown, 0, cut},
      {"80 to 40, reflowed", 80, 30, 40, 23, unknown, 1, reflow},
      {"40 to 80, cut", 40, 30, 80, 23, unknown, 1, cut},
      {"40 to 80, reflowed", 40, 30, 80, 63, unknown, 0, reflow},
      {"80 to 33, cut", 80, 30, 33, 32, unknown, 0, cut},
      {"80 to 33, reflowed", 80, 30, 33, 30, reflow, 1, reflow},
      {"33 to 20, cut", 33, 30, 20, 19, reflow, 1, cut},
      {"33 to 20, reflowed", 33, 30, 20, 3, cut, 3, reflow},
      {"one row, either", 80, 5, 40, 38, unknown, 0, unknown},
      // Both readings give column 3: what was seen before, or reflowing.
      {"80 to 40, either, nothing seen", 80, 50, 40, 3, unknown, 2, unknown},
      {"80 to 40, either, reflowed before", 80, 50, 40, 3, reflow, 2, reflow},
      {"80 to 40, either, cut before", 80, 50, 40, 3, cut, 1, cut},
      // A column neither gives.
      {"80 to 40, neither", 80, 30, 40, 7, unknown, 1, unknown},
      {"80 to 40, neither, cut before", 80, 30, 40, 7, cut, 0, cut},
      {"80 to 40, neither, reflowed before", 80, 30, 40, 7, reflow, 1, reflow},
      // Reflowed, the cursor one cell on: a drawing the terminal took at a
      // width that had changed again; not on a terminal seen to cut.
      {"80 to 40, reflowed, one back", 80, 30, 40, 22, unknown, 1, reflow},
      {"80 to 40, one back, cut before", 80, 30, 40, 22, cut, 0, cut},
      // A line that fills its row, the cursor waiting to wrap in the last
      // column: reflowed, it waits there again or stands past the end.
      {"a full row, 80 to 40, the last column", 80, 47, 40, 39, unknown, 1, unknown},
      {"a full row, 80 to 40, past it", 80, 47, 40, 40, unknown, 1, unknown},
      {"a full row, 80 to 40, the last column, cut before", 80, 47, 40, 39, cut, 0, cut},
      {"a full row, 80 to 40, the last column, reflowed before", 80, 47, 40, 39, reflow, 1, reflow},
      {"a full row, 80 to 40, the next row", 80, 47, 40, 0, unknown, 2, reflow},
      {"a full row, 80 to 100", 80, 47, 100, 80, unknown, 0, reflow},
  };
  for (const Case& c : cases) {
    LineView view;
    std::string out;
    view.begin(std::string(33, 'p'), c.from);
    const std::string line(static_cast<std::size_t>(c.length), '1');
    view.draw(line, c.length, out);
    LineView::ResizeHistory seen(c.seenBefore);
    EXPECT_EQ(view.rowsAfterResize(c.to, c.column, seen), c.rows) << c.name;
    EXPECT_EQ(seen.way(), c.seenAfter) << c.name;
  }
}

// A line taller than the screen: the rows on the screen show the prompt and
// the line after every key, the cursor where it is when its row is on the
// screen and on the screen's first row otherwise; the view never moves above
// that row, where the terminal would stop it.
TEST(LineViewTest, ALineTallerThanTheScreenShowsWhatFits) {
  const std::vector<std::string> keys = {
      std::string(240, '1'), kHome, "9",   kRight, "8", kEnd, kLeft, "7", kClear, "x",
      std::string(100, '2'), kHome, kCtrlK};
  for (const int height : {2, 3, 5, 6}) {
    for (const int width : {20, 33, 80}) {
      const std::string where = std::to_string(width) + "x" + std::to_string(height);
      testing::TerminalScreen screen(width, height);
      const std::string prompt(33, 'p');
      screen.feed(prompt);
      LineEditor editor;
      LineView view;
      view.setHeight(height);
      std::string out;
      view.begin(prompt, width);
      std::string typed;
      for (const std::string& key : keys) {
        typed += key;
        out.clear();
        type(editor, key);
        view.draw(editor.text(), editor.cursor(), out);
        screen.feed(out);
        const std::vector<std::string> rows = expectedRows(33, editor.text(), width);
        for (int r = screen.screenTop(); r < screen.screenTop() + height; ++r) {
          const std::string expected =
              r < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r)] : "";
          ASSERT_EQ(screen.row(r), expected)
              << where << ", row " << r << ", keys " << visible(typed);
        }
        const int cursorOffset = 33 + editor.cursor();
        const int cursorRow =
            screen.wrapPending() ? (cursorOffset - 1) / width : cursorOffset / width;
        ASSERT_EQ(screen.cursorRow(), std::max(cursorRow, screen.screenTop()))
            << where << ", keys " << visible(typed);
        if (cursorRow >= screen.screenTop()) {
          ASSERT_EQ(writingOffset(screen, 0, width), cursorOffset) << where;
        }
      }
      EXPECT_TRUE(screen.unknownSequences().empty()) << where;
    }
  }
}

// Changes of width while keys come, each drawing reaching the terminal
// before the change or after it (the program learns of a change only once the
// terminal has made it, and asks where the cursor is then), on a terminal
// that reflows its rows and on one that cuts them, tall and short, once a
// first change has shown which: after the last change and a key, the screen
// shows one copy of prompt and line, the rows scrolled off included where
// the terminal reflows them too.
TEST(LineViewTest, ADrawingTakenAfterAChangeOfWidthLeavesOneCopy) {
  using Resize = testing::TerminalScreen::Resize;
  for (const Resize how : {Resize::kReflow, Resize::kCut}) {
    for (const int height : {0, 3, 6}) {
      for (unsigned seed = 0; seed < 200; ++seed) {
        const std::string where = std::string(how == Resize::kReflow ? "reflowed" : "cut") +
                                  ", height " + std::to_string(height) + ", seed " +
                                  std::to_string(seed);
        std::mt19937 random(seed);
        testing::TerminalScreen screen(80, height);
        const std::string prompt(33, 'p');
        screen.feed(prompt);
        LineEditor editor;
        LineView view;
        view.setHeight(height);
        view.begin(prompt, 80);
        LineView::ResizeHistory seen;
        int origin = 0;
        int width = 25;
        std::string written;  // by the view, not yet taken by the terminal
        screen.resize(width, how, &origin);
        const Answer first = ask(screen);
        view.resize(first.width, first.row, first.column, first.columnAfter, seen, editor.text(),
                    editor.cursor(), written);
        ASSERT_EQ(seen.way() == LineView::Resizing::kReflow, how == Resize::kReflow) << where;
        for (int i = 0; i < 60; ++i) {
          type(editor, std::string(1, static_cast<char>('0' + i % 10)));
          view.draw(editor.text(), editor.cursor(), written);
          const bool takenFirst = random() % 2 == 0;
          if (takenFirst) screen.feed(std::exchange(written, ""));
          width = std::uniform_int_distribution<int>(20, 200)(random);
          screen.resize(width, how, &origin);
          screen.feed(std::exchange(written, ""));
          const Answer answer = ask(screen);
          view.resize(answer.width, answer.row, answer.column, answer.columnAfter, seen,
                      editor.text(), editor.cursor(), written);
        }
        screen.feed(std::exchange(written, ""));
        type(editor, "9");
        view.draw(editor.text(), editor.cursor(), written);
        screen.feed(written);

        const std::vector<std::string> rows = expectedRows(33, editor.text(), width);
        if (how == Resize::kReflow) {
          // One line: prompt and line from the origin, and nothing below.
          ASSERT_EQ(screen.rowCount() - origin, static_cast<int>(rows.size())) << where;
          for (std::size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(screen.row(origin + static_cast<int>(r)), rows[r]) << where << ", row " << r;
          }
          ASSERT_EQ(origin, 0) << where << "\n" << screen.text();
        } else {
          // The rows on the screen end with those of prompt and line.
          const int shown = height > 0 ? std::min(height, static_cast<int>(rows.size()))
                                       : static_cast<int>(rows.size());
          const int last = screen.rowCount() - 1;
          for (int k = 0; k < shown; ++k) {
            ASSERT_EQ(screen.row(last - k), rows[rows.size() - 1 - static_cast<std::size_t>(k)])
                << where << ", row " << k << " from the last\n"
                << screen.text();
          }
        }
        ASSERT_EQ(writingOffset(screen, screen.rowCount() - static_cast<int>(rows.size()), width),
                  33 + editor.cursor())
            << where;
      }
    }
  }
}

// Typing at the end of a line writes just the new character.
TEST(LineViewTest, TypingAtTheEndWritesOnlyTheCharacter) {
  LineView view;
  std::string out;
  view.begin(std::string(33, 'p'), 80);
  view.draw("1", 1, out);
  view.draw("10", 2, out);
  view.draw("10\x8a", 3, out);
  EXPECT_EQ(out, "10\xc3\xa8");
}

}  // namespace
}  // namespace primi
