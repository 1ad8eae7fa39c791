// Text replies (quotes, commas, trimming) on arbitrary lines.
//
// Properties: a reply that does not open with a double quote is accepted
// exactly when its line holds no comma, and is then the line without its
// leading blanks and trailing spaces: it holds no comma and neither starts
// with a blank nor ends with a space. A quoted reply is accepted exactly when
// nothing but blanks follows its closing quote, and is then what stands
// between the quotes. Accepted replies read back the same once typed again
// (bare or in quotes, with blanks around them); the screen shows the reply
// and, for a rejected one, "Redo from start".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "harness.hpp"

namespace primi::fuzz {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// One text reply through the console behind an empty prompt; nothing when it
// was rejected (the end of input follows it).
std::optional<std::string> readTextReply(const std::string& line) {
  RecordingScreen screen;
  ScriptedInput input({line}, ReplyBytes::kAsGiven);
  FixedClock clock({kFuzzTime});
  Console console(screen, input, clock);
  std::optional<std::string> reply = console.inputText("", false);
  const std::string shown = echoAtColumnZero(line);
  if (reply) {
    FUZZ_CHECK(screen.bytes == shown);
  } else {
    FUZZ_CHECK(input.endsGiven == 1 && input.taken() == 1);
    FUZZ_CHECK(screen.bytes == shown + "\nRedo from start\n\n");
  }
  return reply;
}

}  // namespace
}  // namespace primi::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primi::fuzz;
  // A line as the readers hand it over: at most 255 characters, no control
  // character but tab.
  std::string line;
  for (std::size_t i = 0; i < size && line.size() < primi::kMaxLineLength; ++i) {
    const auto c = static_cast<char>(data[i]);
    if ((data[i] >= 0x20 && data[i] != 0x7F) || c == '\t') line += c;
  }
  const std::optional<std::string> reply = readTextReply(line);

  std::size_t first = 0;
  while (first < line.size() && isBlank(line[first])) ++first;
  const bool quoted = first < line.size() && line[first] == '"';
  if (!quoted) {
    const bool comma = line.find(',') != std::string::npos;
    FUZZ_CHECK(reply.has_value() == !comma);
    if (!reply) return 0;
    FUZZ_CHECK(reply->find(',') == std::string::npos);
    FUZZ_CHECK(reply->empty() || (!isBlank(reply->front()) && reply->back() != ' '));
    // The line is the reply with blanks before it and spaces after it.
    FUZZ_CHECK(line.compare(first, reply->size(), *reply) == 0);
    FUZZ_CHECK(line.find_first_not_of(' ', first + reply->size()) == std::string::npos);
  } else {
    const std::size_t close = line.find('"', first + 1);
    const bool tail =
        close != std::string::npos && line.find_first_not_of(" \t", close + 1) != std::string::npos;
    FUZZ_CHECK(reply.has_value() == !tail);
    if (!reply) return 0;
    const std::size_t end = close == std::string::npos ? line.size() : close;
    FUZZ_CHECK(*reply == line.substr(first + 1, end - first - 1));
    FUZZ_CHECK(reply->find('"') == std::string::npos);
  }

  // Typed again, the reply reads back the same: in quotes with blanks around
  // them when it holds no quote, and bare when it could have been typed so.
  const std::string requoted = " \"" + *reply + "\"\t ";
  if (reply->find('"') == std::string::npos && requoted.size() <= primi::kMaxLineLength) {
    FUZZ_CHECK(readTextReply(requoted) == reply);
  }
  const bool bareForm = reply->find(',') == std::string::npos &&
                        (reply->empty() || (!isBlank(reply->front()) && reply->front() != '"' &&
                                            reply->back() != ' '));
  const std::string bare = "\t " + *reply + "  ";
  if (bareForm && bare.size() <= primi::kMaxLineLength) FUZZ_CHECK(readTextReply(bare) == reply);
  return 0;
}
