#include "list/result_rows.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace primi {

namespace {

// " è PRIMO" and the row's end as the terminal takes them: "è" is U+00E8.
constexpr std::string_view kPrimeTail = " \xC3\xA8 PRIMO\n";
// The columns of kPrimeTail without its end: "è" is one.
constexpr int kPrimeTailColumns = 8;

// Below it a whole count prints as its digits, and one more is exact.
constexpr double kCountLimit = 1e15;

char* appendText(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

bool ResultRows::takeCount(double count) {
  if (!(count >= 0 && count < kCountLimit && count == std::floor(count))) {
    count_ = -1;
    return false;
  }
  if (count == count_ + 1 && count_ >= 0) {
    // One more: the last digit up, the nines before it carried over.
    int at = kCountRoom - 1;
    while (at >= kCountRoom - countLength_ && countText_[static_cast<std::size_t>(at)] == '9') {
      countText_[static_cast<std::size_t>(at--)] = '0';
    }
    if (at < kCountRoom - countLength_) {
      ++countLength_;
      countText_[static_cast<std::size_t>(at)] = '1';
    } else {
      ++countText_[static_cast<std::size_t>(at)];
    }
    count_ = count;
    return true;
  }
  std::array<char, kCountRoom> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(),
                                    static_cast<std::uint64_t>(count));
  countLength_ = static_cast<int>(result.ptr - digits.data());
  std::memcpy(countText_.data() + kCountRoom - countLength_, digits.data(),
              static_cast<std::size_t>(countLength_));
  count_ = count;
  return true;
}

char* ResultRows::appendCount(char* at) const {
  *at++ = ' ';
  std::memcpy(at, countText_.data() + kCountRoom - countLength_,
              static_cast<std::size_t>(countLength_));
  at += countLength_;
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
  *at++ = ' ';
  at = appendText(at, kPrimeTail);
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
