/*
 * Derives the Montgomery word constant by negating a word inverse.
 */
#include "bignum/montgomery_constants.hpp"

#include "bignum/word_montgomery.hpp"

namespace primi {

Word negatedInverse(Word p0) {
  // Unsigned subtraction wraps mod 2^64: inverse 1 gives 2^64 - 1.
  return Word{0} - inverseModWord(p0);
}

}  // namespace primi
