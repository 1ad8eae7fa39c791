// Stand-ins for the console's outside world, for the tests, the fuzz targets
// and the benchmarks: a screen that records what is written (as UTF-8, the
// way a terminal shows it, and as written), one that keeps nothing, a script
// of replies, and clocks that give prepared readings or the real time.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "terminal/terminal.hpp"

namespace primi::testing {

class RecordingScreen : public ScreenOutput {
 public:
  void write(std::string_view written) override;
  void clearScreen() override { ++clears; }

  std::string text;   // everything written, in UTF-8
  std::string bytes;  // the same as written, in code page 437
  int clears = 0;
  int writes = 0;  // calls of write
};

// A screen that keeps nothing, for a benchmark of what is written to it.
class DiscardingScreen : public ScreenOutput {
 public:
  void write(std::string_view) override {}
  void writeRows(std::string_view) override {}
  void clearScreen() override {}
};

// How the replies of a script are written: in UTF-8, handed over in code page
// 437, or as the bytes to hand over.
enum class ReplyBytes { kUtf8, kAsGiven };

// Gives the replies in order, then the end of input.
class ScriptedInput : public LineInput {
 public:
  explicit ScriptedInput(std::vector<std::string> replies, ReplyBytes form = ReplyBytes::kUtf8);
  std::optional<InputLine> readLine(std::string_view row, int history) override;

  bool stopRequested() const override { return stopWhen && stopWhen(); }

  // The replies handed over so far.
  std::size_t taken() const { return next_; }

  std::vector<std::string> rows;  // the row the reply is typed on, at each read
  std::vector<int> histories;     // the history named, at each read
  int endsGiven = 0;              // reads that gave the end of input
  // Whether the list is asked to stop, at each look; never when not set.
  std::function<bool()> stopWhen;

 private:
  std::vector<std::string> replies_;
  ReplyBytes form_;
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

// A console whose screen is discarded and that is never asked for a reply, on
// the real clock (the witness draw reads it).
struct DiscardedConsole {
  DiscardingScreen screen;
  ScriptedInput input{{}};
  SystemClock clock;
  Console console{screen, input, clock};
};

// A console wired to the recording screen, a script and prepared readings.
struct ScriptedConsole {
  explicit ScriptedConsole(std::vector<std::string> replies, std::vector<double> readings = {0});

  RecordingScreen screen;
  ScriptedInput input;
  FixedClock clock;
  Console console;
};

}  // namespace primi::testing
