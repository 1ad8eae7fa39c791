// The step from one candidate to the next and the writing of its text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/witness_engine.hpp"

namespace primi {

// A candidate of the large-number search as it steps on from the list's first
// one: its value in the 64-bit words the witness engine takes, its last
// decimal digit, which decides each step, and its distance from the first
// candidate. Its decimal text is not kept: the search writes it where it is
// read (advanceText), from the text of an earlier candidate and the distance.
class SteppedCandidate {
 public:
  // The list's first candidate from its text: decimal digits without a
  // leading zero, 13 to 251 of them, the last one odd.
  void start(std::string_view text);

  // The next odd number not ending in 5: adds 2, or 4 where the sum would
  // end in 5; gives what it added. A step adds a word where the value passes
  // 2^(64 n). Inline: every candidate of a list takes one.
  std::uint32_t step() {
    // From 3 the step of 2 would end in 5: 4 makes it end in 7. A first
    // candidate that ends in 5 steps by 2.
    const std::uint32_t delta = lastDigit_ == 3 ? 4 : 2;
    lastDigit_ = lastDigit_ == 9 ? 1 : lastDigit_ + static_cast<int>(delta);
    offset_ += delta;
    words_[0] += delta;
    if (words_[0] < delta) carry();
    return delta;
  }

  // p[0..wordCount()-1], p[wordCount()-1] != 0; the words above are 0.
  const std::array<std::uint64_t, kMaxCandidateWords>& words() const { return words_; }
  int wordCount() const { return wordCount_; }
  // The candidate less the list's first candidate.
  std::uint64_t offset() const { return offset_; }

 private:
  // The carry out of word 0 of a step, on through the words.
  void carry();

  std::array<std::uint64_t, kMaxCandidateWords> words_{};
  int wordCount_ = 0;
  int lastDigit_ = 0;
  std::uint64_t offset_ = 0;
};

// Adds `distance` to the decimal number `text` (digits without a leading zero)
// in place; the text grows by the digits the sum has more, in the storage it
// has reserved.
void advanceText(std::string& text, std::uint64_t distance);

}  // namespace primi
