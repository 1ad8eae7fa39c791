/*
 * Times a list by the console's clock, across midnight too, and prints the seconds on one labelled
 * row.
 */
#include "list/list_state.hpp"

namespace primi {

namespace {

constexpr double kSecondsPerDay = 86400;

}  // namespace

double elapsedSince(Console& console, double startTime) {
  double elapsed = console.clockSeconds() - startTime;
  // Started at 86390 and read at 10, the difference -86380 becomes 20.
  if (elapsed < 0) elapsed += kSecondsPerDay;
  return elapsed;
}

void printTimeLine(Console& console, double elapsedSeconds) {
  console.printText("tempo di calcolo:", ItemEnd::kStay);
  console.printNumber(elapsedSeconds, ItemEnd::kStay);
  console.printText("secondi", ItemEnd::kEndLine);
}

}  // namespace primi
