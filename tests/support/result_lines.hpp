// The primes of a large list read back from its screen.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/code_page.hpp"
#include "console/console.hpp"

namespace primi::testing {

// Reads the numbers of the result lines " <count> )  p = <number> è PRIMO",
// counted from 1, checking their form on the way. A line longer than a row is
// split over rows, so the rows are joined first; every row must fit the screen.
inline std::vector<std::string> listedPrimes(const std::string& screen) {
  std::string joined;
  std::istringstream rows(screen);
  for (std::string row; std::getline(rows, row);) {
    EXPECT_LE(utf8ToCp437(row).size(), static_cast<std::size_t>(kScreenWidth)) << row;
    joined += row;
  }
  std::vector<std::string> primes;
  const std::string tail = " è PRIMO";
  std::size_t at = 0;
  for (int count = 1; at < joined.size(); ++count) {
    const std::string head = " " + std::to_string(count) + " )  p = ";
    const std::size_t end = joined.find(tail, at);
    if (joined.compare(at, head.size(), head) != 0 || end == std::string::npos) {
      ADD_FAILURE() << "not a result line at \"" << joined.substr(at) << "\"";
      break;
    }
    primes.push_back(joined.substr(at + head.size(), end - at - head.size()));
    at = end + tail.size();
  }
  return primes;
}

}  // namespace primi::testing
