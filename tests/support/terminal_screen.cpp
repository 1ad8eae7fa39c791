#include "support/terminal_screen.hpp"

#include <algorithm>
#include <cstdlib>

#include "dialogue/code_page.hpp"

namespace primi::testing {
namespace {

int utf8Length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

void TerminalScreen::ensureRow(int r) {
  while (static_cast<int>(rows_.size()) <= r)
    rows_.emplace_back(static_cast<std::size_t>(width_), U' ');
}

void TerminalScreen::put(char32_t c) {
  if (wrapPending_) {
    ++row_, column_ = 0;
    wrapPending_ = false;
  }
  ensureRow(row_);
  rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = c;
  if (column_ == width_ - 1) {
    wrapPending_ = true;
  } else {
    ++column_;
  }
}

void TerminalScreen::sequence(std::string_view parameters, char finalByte) {
  const int n = parameters.empty() ? 1 : std::max(1, std::atoi(std::string(parameters).c_str()));
  wrapPending_ = false;
  switch (finalByte) {
    case 'A':
      row_ = std::max(0, row_ - n);
      return;
    case 'B':
      row_ += n;
      return;
    case 'C':
      column_ = std::min(width_ - 1, column_ + n);
      return;
    case 'D':
      column_ = std::max(0, column_ - n);
      return;
    case 'G':
      column_ = std::min(width_ - 1, n - 1);
      return;
    case 'H':
      if (parameters.empty()) {
        row_ = 0, column_ = 0;
        return;
      }
      break;
    case 'J':
      if (parameters.empty() || parameters == "0") {
        ensureRow(row_);
        auto& current = rows_[static_cast<std::size_t>(row_)];
        std::fill(current.begin() + column_, current.end(), U' ');
        rows_.resize(static_cast<std::size_t>(row_ + 1));
        return;
      }
      if (parameters == "2") {
        rows_.clear();
        return;
      }
      break;
    case 'K':
      if (parameters.empty() || parameters == "0") {
        ensureRow(row_);
        auto& current = rows_[static_cast<std::size_t>(row_)];
        std::fill(current.begin() + column_, current.end(), U' ');
        return;
      }
      break;
    default:
      break;
  }
  unknown_.push_back("ESC [" + std::string(parameters) + finalByte);
}

void TerminalScreen::feed(std::string_view bytes) {
  partial_ += bytes;
  std::size_t i = 0;
  const std::size_t size = partial_.size();
  while (i < size) {
    const auto byte = static_cast<unsigned char>(partial_[i]);
    if (byte == 0x1B) {
      if (i + 1 >= size) break;
      if (partial_[i + 1] != '[') {
        unknown_.push_back("ESC " + partial_.substr(i + 1, 1));
        i += 2;
        continue;
      }
      std::size_t end = i + 2;
      while (end < size && !(partial_[end] >= 0x40 && partial_[end] <= 0x7E)) ++end;
      if (end >= size) break;
      sequence(std::string_view(partial_).substr(i + 2, end - i - 2), partial_[end]);
      i = end + 1;
    } else if (byte == '\r') {
      column_ = 0, wrapPending_ = false, ++i;
    } else if (byte == '\n') {
      ++row_, wrapPending_ = false, ++i;
      ensureRow(row_);
    } else if (byte == '\b') {
      if (column_ > 0) --column_;
      wrapPending_ = false, ++i;
    } else if (byte == '\a') {
      ++bells_, ++i;
    } else if (byte < 0x20) {
      ++i;
    } else {
      const int length = utf8Length(byte);
      if (i + static_cast<std::size_t>(length) > size) break;
      char32_t c = length == 1 ? byte : byte & (0x7F >> length);
      for (int k = 1; k < length; ++k)
        c = (c << 6) | (partial_[i + static_cast<std::size_t>(k)] & 0x3F);
      put(c);
      i += static_cast<std::size_t>(length);
    }
  }
  partial_.erase(0, i);
}

void TerminalScreen::resize(int width) {
  width_ = width;
  for (auto& cells : rows_) cells.resize(static_cast<std::size_t>(width), U' ');
  column_ = std::min(column_, width - 1);
  wrapPending_ = false;
}

std::string TerminalScreen::row(int r) const {
  if (r < 0 || r >= static_cast<int>(rows_.size())) return "";
  const auto& cells = rows_[static_cast<std::size_t>(r)];
  std::size_t used = cells.size();
  while (used > 0 && cells[used - 1] == U' ') --used;
  std::string out;
  for (std::size_t k = 0; k < used; ++k) appendUtf8(out, cells[k]);
  return out;
}

std::string TerminalScreen::text() const {
  std::string out;
  for (int r = 0; r < rowCount(); ++r) out += row(r) + "\n";
  return out;
}

}  // namespace primi::testing
