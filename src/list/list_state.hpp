// The state of one list, owned by the dialogue and handed to the searches.
#pragma once

#include <string>

#include "console/console.hpp"

namespace primi {

inline constexpr double kMinStartValue = 2;

// How a search hands a list back: complete, or stopped before its next row
// because the user asked it to (Console::stopRequested).
enum class ListEnd { kComplete, kInterrupted };

struct ListState {
  std::string startText;
  double startValue = 0;
  double digitCount = 0;
  double primesWanted = 0;
  double primesFound = 0;
  double listStartTime = 0;
  double elapsedSeconds = 0;
  std::string answerText;
};

// Reads the clock once; gives the seconds from `startTime` to the reading, a
// day more when the reading is below startTime: a list that runs past
// midnight counts on into the next day instead of showing a negative time.
double elapsedSince(Console& console, double startTime);

// "tempo di calcolo: <seconds> secondi", by the item rules: the label and the
// seconds as a number item stay on the line, "secondi" ends it.
void printTimeLine(Console& console, double elapsedSeconds);

}  // namespace primi
