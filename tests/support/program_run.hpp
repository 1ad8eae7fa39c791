// The built program run as a user meets it through a pipe: a script of replies
// on its standard input, its screen read from its standard output.
#pragma once

#include <chrono>
#include <string>

namespace primi::testing {

struct ProgramRun {
  std::string screen;
  bool exited = false;     // ended by itself within the time limit
  int status = -1;         // the exit status when it exited, else -1
  long peakKilobytes = 0;  // the largest resident set the program had
};

// Starts PRIMI_BINARY with `script` as its whole standard input and collects
// its standard output until it ends; a run past `limit` is killed (and fails
// the current test).
ProgramRun runProgram(const std::string& script,
                      std::chrono::seconds limit = std::chrono::seconds(120));

// The screen with the seconds of every time line replaced by "#", after
// checking that they are a number.
std::string maskTime(const std::string& screen);

}  // namespace primi::testing
