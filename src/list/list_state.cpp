#include "list/list_state.hpp"

namespace primi {

namespace {

constexpr double kSecondsPerDay = 86400;

}  // namespace

// Reads the clock once; gives reading - startTime, one day later when the
// reading is below startTime.
double elapsedSince(Console& console, double startTime) {
  double elapsed = console.clockSeconds() - startTime;
  if (elapsed < 0) elapsed += kSecondsPerDay;
  return elapsed;
}

// Prints three items: the label that stays, the seconds as a number item that
// stays, and "secondi", which ends the line.
void printTimeLine(Console& console, double elapsedSeconds) {
  console.printText("tempo di calcolo:", ItemEnd::kStay);
  console.printNumber(elapsedSeconds, ItemEnd::kStay);
  console.printText("secondi", ItemEnd::kEndLine);
}

}  // namespace primi
