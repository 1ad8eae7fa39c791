// The result rows of a list, as the item rules print them, at the speed of
// memory: a row that fits on one screen row from column 0 is built straight
// into a buffer of whole rows in UTF-8, the running count kept as text and
// stepped in place, "è" written as its two bytes, and many rows go to the
// screen in one call. A row that would wrap, or one that starts elsewhere
// than at column 0, goes through the console's items, after the rows before
// it. Nothing else may be printed while rows are held: flush first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.hpp"

namespace primi {

class ResultRows {
 public:
  ResultRows() = default;
  ResultRows(const ResultRows&) = delete;
  ResultRows& operator=(const ResultRows&) = delete;

  // " <count> )   <prime>  è PRIMO": the number item of count, the text
  // ")  ", the number item of prime (< 2^53) and the text " è PRIMO" that
  // ends the line.
  void addSmall(Console& console, double count, std::uint64_t prime);

  // " <count> )  p = <digits> è PRIMO": the number item of count, the texts
  // ")  p = ", digits (decimal digits only) and " è PRIMO" that ends the line.
  void addLarge(Console& console, double count, std::string_view digits);

  // Hands the rows held to the console.
  void flush(Console& console);

  // Whether rows are held.
  bool holdsRows() const { return used_ > 0; }

 private:
  // The longest row built here: 80 columns, "è" taking two bytes, and the
  // room of the count copied whole.
  static constexpr std::size_t kLongestRow = kScreenWidth + 2 + 16;
  static constexpr std::size_t kCapacity = std::size_t{1} << 16;
  static constexpr std::size_t kCountRoom = 16;

  // Sets the count's text to count's digits when count is a whole number
  // from 0 to below 10^15, stepping it in place when count is one more than
  // the last; gives false (and forgets the text) otherwise.
  bool takeCount(double count);
  // Makes room for a row of up to kLongestRow bytes.
  void reserveRow(Console& console);
  char* appendCount(char* at) const;

  // count_'s digits: countText_[0..countLength_-2] and lastDigit_ (the
  // place countText_[countLength_-1] is not kept); count_ < 0 when there is
  // none.
  double count_ = -1;
  int countLength_ = 0;
  char lastDigit_ = '0';
  std::array<char, kCountRoom> countText_{};
  // The rows held, buffer_[0..used_-1]; not cleared between lists.
  std::size_t used_ = 0;
  std::array<char, kCapacity> buffer_;
};

}  // namespace primi
