// Stand-ins for the console's outside world: a screen that records what is
// written (as UTF-8, the way a terminal shows it), a script of replies, and a
// clock that gives prepared readings.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"

namespace primi::testing {

class RecordingScreen : public ScreenOutput {
 public:
  void write(std::string_view bytes) override;
  void clearScreen() override { ++clears; }

  std::string text;  // everything written, in UTF-8
  int clears = 0;
  int writes = 0;  // calls of write
};

// Gives the replies in order (written in UTF-8, handed over in code page 437),
// then the end of input.
class ScriptedInput : public LineInput {
 public:
  explicit ScriptedInput(std::vector<std::string> replies);
  std::optional<InputLine> readLine(std::string_view row, int history) override;

  bool stopRequested() const override { return stopWhen && stopWhen(); }

  std::vector<std::string> rows;  // the row the reply is typed on, at each read
  std::vector<int> histories;     // the history named, at each read
  // Whether the list is asked to stop, at each look; never when not set.
  std::function<bool()> stopWhen;

 private:
  std::vector<std::string> replies_;
  std::size_t next_ = 0;
};

// Gives the readings in order, then the last one again and again.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::vector<double> readings) : readings_(std::move(readings)) {}
  double timeOfDay() override;

  int reads = 0;

 private:
  std::vector<double> readings_;
};

// Gives readings that stay for `run` readings at a time and then move on to
// another time of day (a hash of the count of runs, in hundredths), the same
// for the k-th reading however the readings before it were spaced: the
// searches read the clock once per candidate, in the candidates' order, so
// every candidate of a list reads the same time whether it is set up alone
// or ahead of others, and the candidates of a run share their reading, as
// those of a real list do within a hundredth of a second.
class RunClock : public Clock {
 public:
  explicit RunClock(int run) : run_(run) {}
  double timeOfDay() override;

  int reads = 0;

 private:
  int run_;
};

// A console wired to the three stand-ins.
struct ScriptedConsole {
  explicit ScriptedConsole(std::vector<std::string> replies, std::vector<double> readings = {0});

  RecordingScreen screen;
  ScriptedInput input;
  FixedClock clock;
  Console console;
};

}  // namespace primi::testing
