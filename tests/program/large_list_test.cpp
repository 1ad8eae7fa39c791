// Whole dialogues with a large list: the built program, its replies on a pipe
// and its screen read from another.
#include <gmp.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/program.hpp"
#include "support/search_oracle.hpp"
#include "support/transcript.hpp"

namespace primi {
namespace {

using testing::expectRun;
using testing::Mpz;
using testing::Transcript;

// " <count> )  p = <prime> è PRIMO", by the item rules: a prime that does not fit
// behind the count starts a new row.
Transcript& resultByItemRules(Transcript& t, int count, const std::string& prime) {
  const std::string head = " " + std::to_string(count) + " )  p = ";
  if (head.size() + prime.size() <= 80) {
    if (head.size() + prime.size() + 8 <= 80) return t.row(head + prime + " è PRIMO");
    return t.row(head + prime).row(" è PRIMO");
  }
  return t.row(head).row(prime + " è PRIMO");
}

// A start text of `digits` digits at most a few candidates below a prime (and
// not ending in 5, which the dialogue would rewrite), with that prime.
struct NearPrime {
  std::string start;
  std::string prime;
};

NearPrime nearPrime(int digits, unsigned long seed) {
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, seed);
  const Mpz low = testing::tenPowerPlus(static_cast<unsigned long>(digits - 1), 0);
  Mpz span;
  mpz_mul_ui(span.get(), low.get(), 9);
  Mpz n;
  for (;;) {
    mpz_urandomm(n.get(), state, span.get());
    mpz_add(n.get(), n.get(), low.get());
    mpz_nextprime(n.get(), n.get());
    const std::string prime = n.text();
    if (prime.size() != static_cast<std::size_t>(digits)) continue;
    mpz_sub_ui(n.get(), n.get(), 6);
    const std::string start = n.text();
    if (start.back() == '5' || start.size() != prime.size()) continue;
    gmp_randclear(state);
    return {start, prime};
  }
}

// The exact lines of three large lists, with a small one between them: the
// search keeps its generator from list to list and starts each list afresh.
TEST(LargeListTest, LargeListsOneAfterAnotherAndASmallOneBetween) {
  Transcript expected;
  expected.banner().startPrompt("1000000000000").digitCount(13).countPrompt("3").emptyRow();
  expected.row(" 1 )  p = 1000000000039 è PRIMO");
  expected.row(" 2 )  p = 1000000000061 è PRIMO");
  expected.row(" 3 )  p = 1000000000063 è PRIMO");
  expected.closing("#", "s");
  expected.startPrompt("99999999999990").digitCount(14).countPrompt("2").emptyRow();
  expected.row(" 1 )  p = 100000000000031 è PRIMO");
  expected.row(" 2 )  p = 100000000000067 è PRIMO");
  expected.closing("#", "s");
  expected.startPrompt("100").digitCount(3).countPrompt("1").emptyRow();
  expected.smallResult(1, 101).closing("#", "S");
  expected.startPrompt("1000000000002").digitCount(13).countPrompt("1").emptyRow();
  expected.row(" 1 )  p = 1000000000039 è PRIMO");
  expected.closing("#", "");
  expectRun("1000000000000\n3\ns\n99999999999990\n2\ns\n100\n1\nS\n1000000000002\n1\n\n", expected);
}

// The result line of a start text longer than the room behind the count: the
// number starts a new row, and at 250 digits wraps at column 80.
TEST(LargeListTest, LongStartTextsUpTo250Digits) {
  for (int digits : {70, 71, 250}) {
    const NearPrime near = nearPrime(digits, 4400 + static_cast<unsigned long>(digits));
    SCOPED_TRACE("start " + near.start);
    Transcript expected;
    expected.banner().startPrompt(near.start).digitCount(digits).countPrompt("1").emptyRow();
    resultByItemRules(expected, 1, near.prime).closing("#", "n");
    expectRun(near.start + "\n1\nn\n", expected);
  }
}

}  // namespace
}  // namespace primi
