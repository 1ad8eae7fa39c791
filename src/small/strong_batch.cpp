/*
 * Candidates move through one pair of parallel arrays in two stages: the base 2 test packs its
 * survivors behind earlier ones, and the Lucas test takes them from the front. Both stages keep
 * increasing order, so primes come out sorted.
 */
#include "small/strong_batch.hpp"

#include "engine/witness_vector.hpp"
#include "engine/word_primality.hpp"
#include "engine/word_vector.hpp"

namespace primi {

void StrongBatch::testHeld() {
  assert(vectors_ && held_ >= 1 && held_ <= kLanes && passed_ + held_ <= 2 * kLanes);
  const VectorCandidate* lane[kLanes];
  scratch_.words = 1;
  for (int k = 0; k < held_; ++k) {
    const auto i = static_cast<std::size_t>(passed_ + k);
    scratch_.p[0] = value_[i];
    splitCandidate(scratch_);
    prepareVectorCandidate(scratch_, form_[i]);
    lane[k] = &form_[i];
  }
  const std::uint32_t passes = vectorStrongToTwoEach(lane, held_);
  // Survivors close the gaps in place; to never passes from, so no unread entry is overwritten.
  // With passed_ = 3 and passes = 101 binary, slot 5 moves to 4 and passed_ becomes 5.
  int to = passed_;
  for (int k = 0; k < held_; ++k) {
    if ((passes >> k & 1) == 0) continue;
    const auto from = static_cast<std::size_t>(passed_ + k);
    if (static_cast<std::size_t>(to) != from) {
      value_[static_cast<std::size_t>(to)] = value_[from];
      form_[static_cast<std::size_t>(to)] = form_[from];
    }
    ++to;
  }
  passed_ = to;
  held_ = 0;
}

int StrongBatch::finishPassed(int count, std::uint64_t* primes) {
  assert(held_ == 0 && count >= 1 && count <= kLanes && count <= passed_);
  // The strong Lucas tests side by side; bit i of `prime` is the verdict of
  // passed_[i]. A candidate without a D of symbol -1 is composite.
  const VectorCandidate* lane[kLanes];
  std::int64_t d[kLanes];
  int from[kLanes];
  int used = 0;
  std::uint32_t prime = 0;
  for (int i = 0; i < count; ++i) {
    const auto j = static_cast<std::size_t>(i);
    d[used] = selfridgeD(value_[j]);
    // The next candidate reuses this lane, so lanes stay contiguous and from[] maps verdicts back.
    if (d[used] == 0) continue;
    lane[used] = &form_[j];
    from[used++] = i;
  }
  if (used > 0) {
    const std::uint32_t passes = vectorLucasEach(lane, d, used);
    for (int k = 0; k < used; ++k) {
      if ((passes >> k & 1) != 0) prime |= std::uint32_t{1} << from[k];
    }
  }
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if ((prime >> i & 1) != 0) primes[n++] = value_[static_cast<std::size_t>(i)];
  }
  // Runs after primes are copied out; moving down front to back tolerates overlap.
  std::copy(value_.begin() + count, value_.begin() + passed_, value_.begin());
  std::copy(form_.begin() + count, form_.begin() + passed_, form_.begin());
  passed_ -= count;
  return n;
}

}  // namespace primi
