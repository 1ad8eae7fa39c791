#include "small/trial_division.hpp"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include "small/odd_divisors.hpp"

namespace primi {

// Whether x, odd and below 2^53, has an odd divisor d with 3 <= d <= floor(sqrt(x)).
// Below 2^53 the rounded quotient x / d is whole exactly when d divides x.
// (sqrt can round k^2 - 1 up to k, but then k is even and no odd divisor is
// added.)
bool hasOddDivisor(double x) {
  const double divisorLimit = std::floor(std::sqrt(x));
  for (double d = 3; d <= divisorLimit; d += 2) {
    const double q = x / d;
    if (q == std::floor(q)) return true;
  }
  return false;
}

// Reads list.startValue (a whole number below 2^53 whose first candidate is at
// least 3), list.primesWanted and list.listStartTime; counts list.primesFound
// up past list.primesWanted, one result line per prime; sets
// list.elapsedSeconds and prints the empty row and the time line.
SmallSearchEnd trialDivisionSearch(Console& console, ListState& list, const CpuFeatures& cpu) {
  assert(list.startValue == std::floor(list.startValue) && list.startValue < kExactWholeLimit);

  // The candidate before the first one: the start itself is tested first when
  // it is odd, the odd number below it when it is even.
  double v = list.startValue;
  if (v / 2 == std::floor(v / 2)) v = v - 1;
  if (v / 2 != std::floor(v / 2)) v = v - 2;
  double x = v;
  assert(x + 2 >= 3);
  // The table of odd primes gives the same verdicts with far fewer divisions.
  const OddPrimeTable& table = oddPrimeTable();
  const KernelPath path = cpu.avx512 ? KernelPath::kAvx512 : KernelPath::kPortable;

  do {
    list.primesFound = list.primesFound + 1;
    do {
      if (x + 2 >= kExactWholeLimit) {
        // x is odd, so x + 2 is exact as an integer even where a double is not.
        list.primesFound = list.primesFound - 1;
        list.startText = std::to_string(static_cast<std::uint64_t>(x) + 2);
        return SmallSearchEnd::kExactRangeLeft;
      }
      x = x + 2;
    } while (hasOddDivisorFast(x, table, path));
    console.printNumber(list.primesFound, ItemEnd::kStay);
    console.printText(")  ", ItemEnd::kStay);
    console.printNumber(x, ItemEnd::kStay);
    console.printText(" \x8A PRIMO", ItemEnd::kEndLine);
  } while (list.primesFound < list.primesWanted);

  list.elapsedSeconds = elapsedSince(console, list.listStartTime);
  console.printText("", ItemEnd::kEndLine);
  printTimeLine(console, list.elapsedSeconds);
  return SmallSearchEnd::kListComplete;
}

}  // namespace primi
