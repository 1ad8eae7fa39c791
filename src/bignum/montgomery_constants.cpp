#include "bignum/montgomery_constants.hpp"

namespace primi {

Word negatedInverse(Word p0) {
  assert((p0 & 1) == 1);
  // p0 p0 = 1 mod 8 for every odd p0, so p0 is its own inverse to 3 bits;
  // each step doubles the bits that are right: 3, 6, 12, 24, 48, 96.
  Word inverse = p0;
  for (int step = 0; step < 5; ++step) inverse *= 2 - p0 * inverse;
  assert(p0 * inverse == 1);
  return static_cast<Word>(0) - inverse;
}

}  // namespace primi
