/*
 * Holds a candidate as 64-bit words and, apart from that, moves decimal text on by a distance.
 * start builds the words from the text and sets the last digit and offset that each later step()
 * relies on, so it must come first. carry runs only when a step wraps word 0.
 */
#include "search/stepping.hpp"

#include <cassert>

#include "engine/word_montgomery.hpp"

namespace primi {

// Nineteen digits at a time from the front (10^19 < 2^64): p = p 10^k + the
// next k digits, over the words filled so far.
void SteppedCandidate::start(std::string_view text) {
  assert(text.size() >= 13 && text.size() <= 251 && text.front() != '0');
  words_.fill(0);
  wordCount_ = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    // The odd-sized chunk goes first, so the rest are full: 45 digits are read as 7, 19, 19.
    const std::size_t take = (text.size() - at) % 19 == 0 ? 19 : (text.size() - at) % 19;
    std::uint64_t chunk = 0;
    std::uint64_t scale = 1;
    for (std::size_t k = 0; k < take; ++k) {
      const char digit = text[at + k];
      assert(digit >= '0' && digit <= '9');
      chunk = chunk * 10 + static_cast<std::uint64_t>(digit - '0');
      scale *= 10;
    }
    at += take;
    std::uint64_t carry = chunk;
    for (int i = 0; i < wordCount_; ++i) {
      const WideWord t = static_cast<WideWord>(words_[static_cast<std::size_t>(i)]) * scale + carry;
      words_[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    // A word is added only for a carry that is not 0, which keeps the top word nonzero.
    if (carry != 0) {
      assert(wordCount_ < kMaxCandidateWords);
      words_[static_cast<std::size_t>(wordCount_++)] = carry;
    }
  }
  lastDigit_ = text.back() - '0';
  assert(lastDigit_ % 2 == 1);
  offset_ = 0;
}

void SteppedCandidate::carry() {
  // Word 0 has already wrapped in step(); a word that wraps to 0 here passes the 1 on.
  int i = 1;
  for (; i < wordCount_; ++i) {
    std::uint64_t& w = words_[static_cast<std::size_t>(i)];
    if (++w != 0) return;
  }
  assert(wordCount_ < kMaxCandidateWords);
  words_[static_cast<std::size_t>(wordCount_++)] = 1;
}

void advanceText(std::string& text, std::uint64_t distance) {
  // One division by 10 a digit, by the constant's product: the digit's sum,
  // at most 18, goes over 10 or not.
  std::uint64_t carry = distance;
  for (std::size_t i = text.size(); i > 0 && carry != 0; --i) {
    char& c = text[i - 1];
    // "98" plus 15: 8 + 5 leaves 3 and carries 1 + 1 = 2; 9 + 2 leaves 1 and carries 1, put in
    // front: "113".
    const std::uint64_t rest = carry / 10;
    const auto sum = static_cast<unsigned>(c - '0') + static_cast<unsigned>(carry - rest * 10);
    const bool over = sum >= 10;
    c = static_cast<char>('0' + (over ? sum - 10 : sum));
    carry = rest + (over ? 1 : 0);
  }
  if (carry == 0) return;
  // 2^64 - 1 has 20 digits, so any carry fits.
  char front[20];
  int at = 20;
  for (; carry != 0; carry /= 10) front[--at] = static_cast<char>('0' + carry % 10);
  text.insert(0, front + at, static_cast<std::size_t>(20 - at));
}

}  // namespace primi
