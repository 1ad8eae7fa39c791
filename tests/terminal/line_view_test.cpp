#include "terminal/line_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/code_page.hpp"
#include "support/terminal_screen.hpp"
#include "support/typed_keys.hpp"
#include "terminal/line_editor.hpp"

namespace primi {
namespace {

using testing::kBackspace;
using testing::kClear;
using testing::kCtrlK;
using testing::kCtrlW;
using testing::kDelete;
using testing::kEnd;
using testing::kHome;
using testing::kLeft;
using testing::kRight;
using testing::type;
using testing::visible;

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
