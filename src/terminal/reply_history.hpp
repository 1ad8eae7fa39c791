// The replies of a terminal's prompts, kept for Up and Down.
#pragma once

#include <array>
#include <string_view>

#include "console/console.hpp"

namespace primi {

// The replies taken at the prompts of one history, for Up and Down: a ring of
// the newest kSize, the oldest dropped first.
class ReplyHistory {
 public:
  static constexpr int kSize = 100;

  struct Line {
    std::array<char, kMaxLineLength> text{};
    int length = 0;

    std::string_view view() const { return {text.data(), static_cast<std::size_t>(length)}; }
  };

  // Keeps `line` unless it is empty or the same as the newest, as shells do
  // with ignoredups.
  void keep(const Line& line);
  int count() const { return count_; }
  // The line `age` back from the newest, 1..count().
  const Line& at(int age) const;

 private:
  std::array<Line, kSize> lines_{};
  int count_ = 0;
  int newest_ = kSize - 1;
};

}  // namespace primi
