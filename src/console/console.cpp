#include "console/console.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

#include "console/code_page.hpp"
#include "console/number_text.hpp"

namespace primi {
namespace {

constexpr std::string_view kRedoMessage = "Redo from start";
constexpr std::string_view kOverflowMessage = "Overflow";

// Collects the bytes of one item, wrapping at the right edge as it goes, and
// hands them to the screen in one write (or a few for very long items) at
// finish(). Nothing is written from the destructor, since a write may throw
// ScreenLost; an item cut short by the throw is dropped with the screen.
class ItemWriter {
 public:
  ItemWriter(ScreenOutput& output, Console::CursorRow& row) : output_(output), row_(row) {}
  ItemWriter(const ItemWriter&) = delete;
  ItemWriter& operator=(const ItemWriter&) = delete;

  // Writes c at the cursor; a character that would fall on column 80 goes to
  // column 0 of the next row.
  void put(char c) {
    if (used_ + 2 > buffer_.size()) finish();
    if (row_.column == kScreenWidth) {
      buffer_[used_++] = '\n';
      row_.column = 0;
    }
    buffer_[used_++] = c;
    row_.text[static_cast<std::size_t>(row_.column++)] = c;
  }

  // Runs of the text up to the right edge and to the room left in the buffer
  // go in one copy each; what falls on column 80 goes through put(c).
  void put(std::string_view text) {
    while (!text.empty()) {
      const std::size_t room = std::min(static_cast<std::size_t>(kScreenWidth - row_.column),
                                        buffer_.size() - 1 - used_);
      const std::size_t run = std::min(room, text.size());
      if (run == 0) {
        put(text.front());
        text.remove_prefix(1);
        continue;
      }
      std::memcpy(buffer_.data() + used_, text.data(), run);
      std::memcpy(row_.text.data() + row_.column, text.data(), run);
      used_ += run;
      row_.column += static_cast<int>(run);
      text.remove_prefix(run);
    }
  }

  // Ends the line; at column 80 this leaves no empty row, since the row is
  // ended only once.
  void endLine() {
    if (used_ + 1 > buffer_.size()) finish();
    buffer_[used_++] = '\n';
    row_.column = 0;
  }

  void finish() {
    if (used_ > 0) output_.write(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  ScreenOutput& output_;
  Console::CursorRow& row_;
  std::array<char, 512> buffer_;  // [0..used_-1] written; not cleared per item
  std::size_t used_ = 0;
};

bool isTextBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// The reply of line[0..size) as a text reply; nothing when the line holds more
// than one reply or text after a closing quote.
std::optional<std::string> textReply(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && isTextBlank(line[at])) ++at;
  if (at < line.size() && line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) return std::string(line.substr(at + 1));
    std::size_t after = close + 1;
    while (after < line.size() && isTextBlank(line[after])) ++after;
    if (after < line.size()) return std::nullopt;
    return std::string(line.substr(at + 1, close - at - 1));
  }
  std::string_view reply = line.substr(at);
  if (reply.find(',') != std::string_view::npos) return std::nullopt;
  while (!reply.empty() && reply.back() == ' ') reply.remove_suffix(1);
  return std::string(reply);
}

enum class NumberVerdict { kAccepted, kRedo, kOverflow };

// Reads line[0..size) as a number reply into value. Only blanks may follow the
// number; a line of blanks only reads as 0. A sign or a point without a digit
// is no number, so a line holding one is read again.
NumberVerdict numberReply(std::string_view line, double& value) {
  const NumberReading reading = readNumber(line);
  if (reading.found && std::isinf(reading.value)) return NumberVerdict::kOverflow;
  for (std::size_t at = reading.end; at < line.size(); ++at) {
    if (!isNumberBlank(line[at])) return NumberVerdict::kRedo;
  }
  value = reading.value;
  return NumberVerdict::kAccepted;
}

// Writes the prompt (and "? "), reads a line behind it and ends the line;
// nothing at the end of input.
std::optional<std::string> readReply(ScreenOutput& output, LineInput& input,
                                     Console::CursorRow& row, std::string_view prompt, bool askMark,
                                     int history) {
  ItemWriter writer(output, row);
  writer.put(prompt);
  if (askMark) writer.put("? ");
  writer.finish();
  std::optional<InputLine> line = input.readLine(
      std::string_view(row.text.data(), static_cast<std::size_t>(row.column)), history);
  if (!line) {
    writer.endLine();
    writer.finish();
    return std::nullopt;
  }
  assert(line->text.size() <= static_cast<std::size_t>(kMaxLineLength));
  // An echoed reply is on the screen already; ending its line is all that is
  // left, and column 80 needs no care since the line is ended only once.
  if (!line->echoed) writer.put(line->text);
  writer.endLine();
  writer.finish();
  return std::move(line->text);
}

// Leaves an empty row below a rejected reply, then the message(s).
void rejectReply(ScreenOutput& output, Console::CursorRow& row, bool overflow) {
  ItemWriter writer(output, row);
  writer.endLine();
  if (overflow) {
    writer.put(kOverflowMessage);
    writer.endLine();
  }
  writer.put(kRedoMessage);
  writer.endLine();
  writer.finish();
}

}  // namespace

void ScreenOutput::writeRows(std::string_view utf8Rows) {
  write(utf8ToCp437(utf8Rows));
}

Console::Console(ScreenOutput& output, LineInput& input, Clock& clock)
    : output_(output), input_(input), clock_(clock) {}

void Console::clearScreen() {
  output_.clearScreen();
  row_.column = 0;
}

void Console::printText(std::string_view text, ItemEnd end) {
  ItemWriter writer(output_, row_);
  if (row_.column > 0 && kScreenWidth - row_.column < static_cast<int>(text.size())) {
    writer.endLine();
  }
  writer.put(text);
  if (end == ItemEnd::kEndLine) writer.endLine();
  writer.finish();
}

void Console::printNumber(double value, ItemEnd end) {
  std::array<char, kNumberTextCapacity + 1> item{};
  int length = formatNumber(value, item.data());
  item[static_cast<std::size_t>(length++)] = ' ';
  printText(std::string_view(item.data(), static_cast<std::size_t>(length)), end);
}

void Console::printRows(std::string_view utf8Rows) {
  assert(row_.column == 0 && (utf8Rows.empty() || utf8Rows.back() == '\n'));
  if (!utf8Rows.empty()) output_.writeRows(utf8Rows);
}

std::optional<std::string> Console::inputText(std::string_view prompt, bool askMark, int history) {
  for (;;) {
    std::optional<std::string> line = readReply(output_, input_, row_, prompt, askMark, history);
    if (!line) return std::nullopt;
    if (std::optional<std::string> reply = textReply(*line)) return reply;
    rejectReply(output_, row_, false);
  }
}

std::optional<double> Console::inputNumber(std::string_view prompt, bool askMark, int history) {
  for (;;) {
    std::optional<std::string> line = readReply(output_, input_, row_, prompt, askMark, history);
    if (!line) return std::nullopt;
    double value = 0;
    const NumberVerdict verdict = numberReply(*line, value);
    if (verdict == NumberVerdict::kAccepted) return value;
    rejectReply(output_, row_, verdict == NumberVerdict::kOverflow);
  }
}

}  // namespace primi
