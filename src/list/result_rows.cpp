#include "list/result_rows.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace primi {

namespace {

// " è PRIMO" and the row's end as the terminal takes them: "è" is U+00E8;
// behind a number item, its blank first.
constexpr std::string_view kPrimeTail = " \xC3\xA8 PRIMO\n";
constexpr std::string_view kSmallTail = "  \xC3\xA8 PRIMO\n";
// The columns of kPrimeTail without its end: "è" is one.
constexpr int kPrimeTailColumns = 8;

// Below it a whole count prints as its digits, and one more is exact.
constexpr double kCountLimit = 1e15;

inline char* appendText(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

bool ResultRows::takeCount(double count) {
  // count_ is a whole number below kCountLimit whenever count_ >= 0.
  if (count == count_ + 1 && count_ >= 0 && count < kCountLimit) {
    count_ = count;
    // One more: nine times in ten the last digit alone.
    if (lastDigit_ != '9') {
      ++lastDigit_;
      return true;
    }
    // The nines before it carried over; all nines become a 1 and zeros.
    lastDigit_ = '0';
    int at = countLength_ - 2;
    while (at >= 0 && countText_[static_cast<std::size_t>(at)] == '9') {
      countText_[static_cast<std::size_t>(at--)] = '0';
    }
    if (at >= 0) {
      ++countText_[static_cast<std::size_t>(at)];
    } else {
      // The last place becomes a zero of the text before the 1 goes in
      // front: for a single 9 they are the same place.
      countText_[static_cast<std::size_t>(countLength_ - 1)] = '0';
      countText_[0] = '1';
      ++countLength_;
    }
    return true;
  }
  if (!(count >= 0 && count < kCountLimit && count == std::floor(count))) {
    count_ = -1;
    return false;
  }
  countLength_ =
      static_cast<int>(std::to_chars(countText_.data(), countText_.data() + countText_.size(),
                                     static_cast<std::uint64_t>(count))
                           .ptr -
                       countText_.data());
  lastDigit_ = countText_[static_cast<std::size_t>(countLength_ - 1)];
  count_ = count;
  return true;
}

char* ResultRows::appendCount(char* at) const {
  // The whole room is copied, its last digit and what follows written over
  // it: a copy of fixed length, which the processor makes in two moves, from
  // digits written at most once in ten rows (a wide read of bytes just
  // written one by one would wait for them).
  *at++ = ' ';
  std::memcpy(at, countText_.data(), kCountRoom);
  at += countLength_;
  at[-1] = lastDigit_;
  *at++ = ' ';
  return at;
}

void ResultRows::reserveRow(Console& console) {
  if (used_ + kLongestRow > kCapacity) flush(console);
}

void ResultRows::addSmall(Console& console, double count, std::uint64_t prime) {
  assert(prime < (std::uint64_t{1} << 53));
  // Every count below 10^15 and every prime below 2^53 (16 digits at most)
  // fit on one row: 15 + 16 + 15 < 80 columns.
  if (!takeCount(count) || console.column() != 0) {
    flush(console);
    console.printNumber(count, ItemEnd::kStay);
    console.printText(")  ", ItemEnd::kStay);
    console.printNumber(static_cast<double>(prime), ItemEnd::kStay);
    console.printText(" \x8A PRIMO", ItemEnd::kEndLine);
    return;
  }
  reserveRow(console);
  char* at = appendCount(buffer_.data() + used_);
  at = appendText(at, ")   ");
  at = std::to_chars(at, at + 16, prime).ptr;
  at = appendText(at, kSmallTail);
  used_ = static_cast<std::size_t>(at - buffer_.data());
}

void ResultRows::addLarge(Console& console, double count, std::string_view digits) {
  constexpr std::string_view kPrefix = ")  p = ";
  const bool counted = takeCount(count);
  const auto columns = static_cast<std::size_t>(countLength_ + 2) + kPrefix.size() + digits.size() +
                       kPrimeTailColumns;
  if (!counted || console.column() != 0 || columns > static_cast<std::size_t>(kScreenWidth)) {
    flush(console);
    console.printNumber(count, ItemEnd::kStay);
    console.printText(kPrefix, ItemEnd::kStay);
    console.printText(digits, ItemEnd::kStay);
    console.printText(" \x8A PRIMO", ItemEnd::kEndLine);
    return;
  }
  assert(digits.find_first_not_of("0123456789") == std::string_view::npos);
  reserveRow(console);
  char* at = appendCount(buffer_.data() + used_);
  at = appendText(at, kPrefix);
  at = appendText(at, digits);
  at = appendText(at, kPrimeTail);
  used_ = static_cast<std::size_t>(at - buffer_.data());
}

void ResultRows::flush(Console& console) {
  if (used_ == 0) return;
  // Emptied first: a lost screen drops the rows with it.
  const std::string_view rows(buffer_.data(), used_);
  used_ = 0;
  console.printRows(rows);
}

}  // namespace primi
