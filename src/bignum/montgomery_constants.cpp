#include "bignum/montgomery_constants.hpp"

namespace primi {

Word negatedInverse(Word p0) {
  assert((p0 & 1) == 1);
  // (3 p0) XOR 2 is the inverse of p0 to 5 bits; each step doubles the bits
  // that are right: 10, 20, 40, 80.
  Word inverse = (3 * p0) ^ 2;
  for (int step = 0; step < 4; ++step) inverse *= 2 - p0 * inverse;
  assert(p0 * inverse == 1);
  return static_cast<Word>(0) - inverse;
}

}  // namespace primi
