#include "engine/montgomery_constants.hpp"

#include "engine/word_montgomery.hpp"

namespace primi {

Word negatedInverse(Word p0) {
  return Word{0} - inverseModWord(p0);
}

}  // namespace primi
