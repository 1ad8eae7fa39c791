// The line editor's key handling and its view on arbitrary byte streams:
// escape sequences, UTF-8 and control bytes cut anywhere.
//
// The first two bytes pick the terminal's width (1 to 160 columns) and the
// column the prompt left the cursor at (0 to 80); the rest are typed, but for
// 0xFF and the byte after it, which change the width (1 to 160 columns) of a
// terminal that cuts or pads its rows, and the view draws prompt and line
// again from the prompt's first row, as many rows up as it works out.
//
// Properties, after every byte: the line holds at most 255 characters, the
// cursor lies in 0..length, no control character is stored, a bell comes
// only from a line that is full or all but full. The view's output, played on
// a model terminal that wraps the way VT100-style terminals do, shows exactly
// the line behind the prompt, nothing after it, and the cursor before the
// editor's cursor (waiting to wrap after the last cell at the end of a line
// that fills its last row); after the line ends, the next row starts right
// below its last row.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/code_page.hpp"
#include "console/console.hpp"
#include "harness.hpp"
#include "terminal/line_editor.hpp"

namespace primi::fuzz {
namespace {

// A terminal `width` columns wide with rows without end below. A character
// written in the last column leaves the cursor there until the next character
// wraps it to the next row; every cursor movement cancels that.
class ModelTerminal {
 public:
  explicit ModelTerminal(int width) : width_(width) {}

  void play(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == '\r') {
        column_ = 0, pending_ = false, ++i;
      } else if (byte == '\n') {
        ++row_, pending_ = false, ++i;
      } else if (byte == '\a') {
        ++i;
      } else if (byte == 0x1B) {
        i = controlSequence(bytes, i);
      } else {
        // One UTF-8 character, kept whole in its cell.
        std::size_t n = 1;
        while (i + n < bytes.size() && (static_cast<unsigned char>(bytes[i + n]) & 0xC0) == 0x80)
          ++n;
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
        put(std::string(bytes.substr(i, n)));
        i += n;
      }
    }
  }

  // The cell at row, column; empty when nothing is written there.
  const std::string& cell(int row, int column) const {
    static const std::string kEmpty;
    if (row < 0 || row >= static_cast<int>(cells_.size())) return kEmpty;
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }

  int rows() const { return static_cast<int>(cells_.size()); }

  // Rows cut or padded to `width`, the cursor on its row, in the last column
  // at most.
  void resize(int width) {
    width_ = width;
    for (auto& row : cells_) row.resize(static_cast<std::size_t>(width));
    column_ = std::min(column_, width - 1);
    pending_ = false;
  }
  int row() const { return row_; }
  int column() const { return column_; }
  bool pending() const { return pending_; }

 private:
  void put(std::string c) {
    if (pending_) pending_ = false, column_ = 0, ++row_;
    grow(row_);
    cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = std::move(c);
    if (column_ == width_ - 1) {
      pending_ = true;
    } else {
      ++column_;
    }
  }

  void grow(int row) {
    while (static_cast<int>(cells_.size()) <= row) {
      cells_.emplace_back(static_cast<std::size_t>(width_));
    }
  }

  // ESC [ n A / C / D (n left out: 1) and ESC [ J, the only sequences the
  // view writes; a move must stay on the screen (the view never leans on a
  // terminal clamping it).
  std::size_t controlSequence(std::string_view bytes, std::size_t i) {
    FUZZ_CHECK(i + 2 < bytes.size() && bytes[i + 1] == '[');
    i += 2;
    int n = 0;
    bool digits = false;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9')
      n = n * 10 + (bytes[i++] - '0'), digits = true;
    FUZZ_CHECK(i < bytes.size());
    const char final = bytes[i++];
    pending_ = false;
    if (final == 'J') {
      FUZZ_CHECK(!digits);
      for (int r = row_; r < rows(); ++r) {
        for (int c = r == row_ ? column_ : 0; c < width_; ++c) {
          cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].clear();
        }
      }
      return i;
    }
    // No count is a count of 1; a count written is never 0.
    if (!digits) n = 1;
    FUZZ_CHECK(n > 0);
    if (final == 'A') {
      row_ -= n;
      FUZZ_CHECK(row_ >= 0);
    } else if (final == 'C') {
      column_ += n;
      FUZZ_CHECK(column_ < width_);
    } else {
      FUZZ_CHECK(final == 'D');
      column_ -= n;
      FUZZ_CHECK(column_ >= 0);
    }
    return i;
  }

  int width_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0;
  int column_ = 0;
  bool pending_ = false;
};

// The UTF-8 text of one code page 437 character, as the view writes it.
const std::string& utf8Of(char c) {
  static const std::vector<std::string> kTable = [] {
    std::vector<std::string> table;
    for (int byte = 0; byte < 256; ++byte)
      table.push_back(cp437ToUtf8(std::string(1, static_cast<char>(byte))));
    return table;
  }();
  return kTable[static_cast<unsigned char>(c)];
}

// One reply: the prompt's characters on the model terminal, then the view's
// output for every typed byte, checked as it goes.
class Reply {
 public:
  Reply(LineEditor& editor, int width, int promptColumn)
      : width_(width), promptColumn_(promptColumn), terminal_(width), editor_(editor) {
    terminal_.play(std::string(static_cast<std::size_t>(promptColumn), 'p'));
    originRow_ = terminal_.row();
    start_ = promptColumn % width;
    if (promptColumn > 0 && start_ == 0) start_ = width;
    view_.begin(std::string(static_cast<std::size_t>(promptColumn), 'p'), width);
    editor_.startLine();
  }

  // The terminal `width` columns wide: the view finds the prompt's first row
  // as many rows up as the terminal kept, and shows prompt and line from
  // there.
  void resize(int width) {
    const int promptRow = originRow_ - (promptColumn_ > 0 ? (promptColumn_ - 1) / width_ : 0);
    terminal_.resize(width);
    LineView::ResizeHistory seen(LineView::Resizing::kCut);
    const int rowsUp = view_.rowsAfterResize(width, terminal_.column(), seen);
    FUZZ_CHECK(rowsUp == view_.cursorRow() && terminal_.row() - rowsUp == promptRow);
    std::string out;
    view_.redraw(width, rowsUp, editor_.text(), editor_.cursor(), out);
    terminal_.play(out);
    width_ = width;
    originRow_ = promptRow + (promptColumn_ > 0 ? (promptColumn_ - 1) / width : 0);
    start_ = promptColumn_ % width;
    if (promptColumn_ > 0 && start_ == 0) start_ = width;
    checkShown(editor_.text());
  }

  // Gives true when the line has ended.
  bool type(unsigned char byte) {
    const int lengthBefore = static_cast<int>(editor_.text().size());
    const EditEvent event = editor_.feed(byte);
    const std::string_view text = editor_.text();
    FUZZ_CHECK(text.size() <= static_cast<std::size_t>(kMaxLineLength));
    FUZZ_CHECK(editor_.cursor() >= 0 && static_cast<std::size_t>(editor_.cursor()) <= text.size());
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      FUZZ_CHECK(u >= 0x20 && u != 0x7F);
    }
    // A bell refuses characters that found the line full: a typed one, or the
    // '?'s of a character cut short (after which the byte that cut it may
    // still shorten the line).
    if (event == EditEvent::kBell) {
      FUZZ_CHECK(lengthBefore + Utf8Decoder::kMaxOutput > kMaxLineLength);
    }

    std::string out;
    view_.draw(text, editor_.cursor(), out);
    terminal_.play(out);
    checkShown(text);
    if (event < EditEvent::kLineDone) return false;

    out.clear();
    view_.finish(out);
    terminal_.play(out);
    terminal_.play("\r\n");  // the console's end of the line, as the terminal turns it
    const int end = start_ + static_cast<int>(text.size());
    const int lastRow = end > 0 ? (end - 1) / width_ : 0;
    FUZZ_CHECK(terminal_.row() == originRow_ + lastRow + 1 && terminal_.column() == 0);
    return true;
  }

 private:
  void checkShown(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int offset = start_ + static_cast<int>(i);
      FUZZ_CHECK(terminal_.cell(originRow_ + offset / width_, offset % width_) == utf8Of(text[i]));
    }
    const int end = start_ + static_cast<int>(text.size());
    for (int offset = end; offset < (terminal_.rows() - originRow_) * width_; ++offset) {
      FUZZ_CHECK(terminal_.cell(originRow_ + offset / width_, offset % width_).empty());
    }
    // The cursor waits to wrap only at the end of a line that fills its last
    // row, after its last cell.
    const int at = start_ + editor_.cursor();
    const bool waits = at > 0 && at == end && at % width_ == 0;
    FUZZ_CHECK(terminal_.pending() == waits);
    const int cell = waits ? at - 1 : at;
    FUZZ_CHECK(terminal_.row() == originRow_ + cell / width_ &&
               terminal_.column() == cell % width_);
  }

  int width_;
  int promptColumn_;
  ModelTerminal terminal_;
  LineEditor& editor_;
  LineView view_;
  int originRow_ = 0;
  int start_ = 0;
};

}  // namespace
}  // namespace primi::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primi::fuzz;
  if (size < 2) return 0;
  const int width = 1 + data[0] % 160;
  const int promptColumn = data[1] % (primi::kScreenWidth + 1);
  // One editor across lines, as the terminal reader keeps it: each line
  // starts afresh, whatever the last one left half typed.
  primi::LineEditor editor;
  auto reply = std::make_unique<Reply>(editor, width, promptColumn);
  int currentWidth = width;
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size) {
      currentWidth = 1 + data[++i] % 160;
      reply->resize(currentWidth);
      continue;
    }
    if (reply->type(data[i])) reply = std::make_unique<Reply>(editor, currentWidth, promptColumn);
  }
  return 0;
}
