#include "support/fakes.hpp"

#include <cstdint>

#include "console/code_page.hpp"

namespace primi::testing {

void RecordingScreen::write(std::string_view bytes) {
  text += cp437ToUtf8(bytes);
  ++writes;
}

ScriptedInput::ScriptedInput(std::vector<std::string> replies) : replies_(std::move(replies)) {}

std::optional<InputLine> ScriptedInput::readLine(std::string_view row, int history) {
  rows.emplace_back(row);
  histories.push_back(history);
  if (next_ == replies_.size()) return std::nullopt;
  return InputLine{utf8ToCp437(replies_[next_++]), false};
}

double FixedClock::timeOfDay() {
  const std::size_t i = static_cast<std::size_t>(reads++);
  return readings_[i < readings_.size() ? i : readings_.size() - 1];
}

double RunClock::timeOfDay() {
  const auto runs = static_cast<std::uint64_t>(reads++ / run_);
  // FNV-1a over the count's bytes, folded into the hundredths of a day.
  std::uint64_t hash = 14695981039346656037u;
  for (int k = 0; k < 8; ++k) hash = (hash ^ ((runs >> (8 * k)) & 0xFF)) * 1099511628211u;
  return static_cast<double>(hash % 8640000) / 100;
}

ScriptedConsole::ScriptedConsole(std::vector<std::string> replies, std::vector<double> readings)
    : input(std::move(replies)), clock(std::move(readings)), console(screen, input, clock) {}

}  // namespace primi::testing
