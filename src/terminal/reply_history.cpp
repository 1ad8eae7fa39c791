/*
 * Keeping a line moves newest_ forward around the ring; lookups count back from it.
 */
#include "terminal/reply_history.hpp"

#include <cassert>

namespace primi {

void ReplyHistory::keep(const Line& line) {
  if (line.length == 0) return;
  if (count_ > 0 && line.view() == lines_[static_cast<std::size_t>(newest_)].view()) return;
  newest_ = (newest_ + 1) % kSize;
  lines_[static_cast<std::size_t>(newest_)] = line;
  if (count_ < kSize) ++count_;
}

const ReplyHistory::Line& ReplyHistory::at(int age) const {
  assert(age >= 1 && age <= count_);
  // Adding kSize keeps the dividend from going negative: newest_ 0 and age 2 give slot 99.
  return lines_[static_cast<std::size_t>((newest_ - (age - 1) + kSize) % kSize)];
}

}  // namespace primi
