// The rows of a list read back from its screen: the primes of its result
// lines, and the screen with the seconds of every time line masked. Without
// GoogleTest: the fuzz targets and the benchmarks read screens too.
#pragma once

#include <string>
#include <vector>

namespace primi::testing {

struct ResultLines {
  std::vector<std::string> primes;
  // Empty when every row of the screen fits it and belongs to a result line;
  // else what is wrong, and the primes are those before it.
  std::string fault;
};

// Reads the numbers of the result lines " <count> )  p = <number> è PRIMO"
// (screen in UTF-8), counted from 1, checking their form on the way. A line
// longer than a row is split over rows, so the rows are joined first; every
// row must fit the screen.
ResultLines readResultLines(const std::string& screen);

// The screen with the seconds of every time line "tempo di calcolo: <seconds>
// secondi" made "#", where they read as a number: they depend on the clock.
// A time line whose seconds do not stays as it is, for the comparison that
// follows to show.
std::string maskTime(const std::string& screen);

}  // namespace primi::testing
