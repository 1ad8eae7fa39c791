// A console for the benchmarks: its screen is discarded, it is never asked for
// a reply, and its clock is the real one (the witness draw reads it).
#pragma once

#include <benchmark/benchmark.h>

#include <optional>
#include <string_view>

#include "console/console.hpp"
#include "terminal/terminal.hpp"

namespace primi::bench {

class DiscardedScreen : public ScreenOutput {
 public:
  void write(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
  void writeRows(std::string_view utf8Rows) override { benchmark::DoNotOptimize(utf8Rows.data()); }
  void clearScreen() override {}
};

class NoInput : public LineInput {
 public:
  std::optional<InputLine> readLine(std::string_view, int) override { return std::nullopt; }
};

struct DiscardedConsole {
  DiscardedScreen screen;
  NoInput input;
  SystemClock clock;
  Console console{screen, input, clock};
};

}  // namespace primi::bench
