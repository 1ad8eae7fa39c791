// The primes of a large list read back from its screen, as a test expects
// them: a screen that is not all result lines fails the current test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_rows.hpp"

namespace primi::testing {

inline std::vector<std::string> listedPrimes(const std::string& screen) {
  ResultLines lines = readResultLines(screen);
  EXPECT_EQ(lines.fault, "");
  return std::move(lines.primes);
}

}  // namespace primi::testing
