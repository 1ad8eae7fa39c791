// The number reading rule on arbitrary bytes: textValue and the number reply.
//
// Properties: nothing crashes and no value is NaN; the value is the one a
// plain decimal reading gives once blanks are taken out and the digits beyond
// the 18th significant one are read as 0; blanks inserted anywhere change
// neither the value nor the console's verdict on a reply; an accepted reply
// is finite and has the value textValue gives its text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "harness.hpp"

namespace primi::fuzz {
namespace {

constexpr int kReadDigits = 18;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool sameValue(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The value by a reading of its own: the blanks removed, the longest prefix of
// the form [+-] digits [. digits] [(E|D) [+-] digits] taken, the digits after
// the 18th significant one replaced by 0, and the rest read by strtod.
double referenceValue(std::string_view text) {
  std::string packed;
  for (char c : text) {
    if (!isBlank(c)) packed += c;
  }
  std::string clean;
  std::size_t at = 0;
  if (at < packed.size() && (packed[at] == '+' || packed[at] == '-')) clean += packed[at++];
  bool point = false;
  bool digit = false;
  int significant = 0;
  for (; at < packed.size(); ++at) {
    const char c = packed[at];
    if (c == '.' && !point) {
      point = true;
      clean += c;
    } else if (isDigit(c)) {
      digit = true;
      if (significant > 0 || c != '0') ++significant;
      clean += significant > kReadDigits ? '0' : c;
    } else {
      break;
    }
  }
  if (!digit) return 0;
  if (at < packed.size() && packed[at] != '\0' && std::strchr("EeDd", packed[at]) != nullptr) {
    std::size_t look = at + 1;
    std::string exponent = "e";
    if (look < packed.size() && (packed[look] == '+' || packed[look] == '-')) {
      exponent += packed[look++];
    }
    const std::size_t digitsFrom = look;
    while (look < packed.size() && isDigit(packed[look])) exponent += packed[look++];
    if (look > digitsFrom) clean += exponent;
  }
  return std::strtod(clean.c_str(), nullptr);
}

// The text with one to four blanks put in at places drawn from the text.
std::string withBlanks(std::string_view text, std::string_view blanks) {
  Choices choices(text);
  std::string spread(text);
  const std::size_t count = 1 + choices.below(4);
  for (std::size_t i = 0; i < count; ++i) {
    spread.insert(choices.below(spread.size() + 1), 1, blanks[choices.below(blanks.size())]);
  }
  return spread;
}

// A line as the readers hand it over: no control character but tab.
bool isReplyLine(std::string_view line) {
  if (line.size() > static_cast<std::size_t>(kMaxLineLength)) return false;
  for (char c : line) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  return true;
}

enum class Verdict { kAccepted, kRedo, kOverflow };

struct NumberReply {
  Verdict verdict = Verdict::kRedo;
  double value = 0;
};

// One number reply through the console behind an empty prompt; a rejected
// one is followed by the end of input, so the console gives nothing. The
// screen must show the reply and, for a rejected one, the messages.
NumberReply readNumberReply(const std::string& line) {
  RecordingScreen screen;
  ScriptedInput input({line}, ReplyBytes::kAsGiven);
  FixedClock clock({kFuzzTime});
  Console console(screen, input, clock);
  const std::optional<double> value = console.inputNumber("", false);
  const std::string shown = echoAtColumnZero(line);
  NumberReply reply;
  if (value) {
    reply.verdict = Verdict::kAccepted;
    reply.value = *value;
    FUZZ_CHECK(screen.bytes == shown);
  } else if (screen.bytes == shown + "\nOverflow\nRedo from start\n\n") {
    reply.verdict = Verdict::kOverflow;
  } else {
    FUZZ_CHECK(screen.bytes == shown + "\nRedo from start\n\n");
  }
  return reply;
}

}  // namespace
}  // namespace primi::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primi::fuzz;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const double value = primi::textValue(text);
  FUZZ_CHECK(!std::isnan(value));
  FUZZ_CHECK(sameValue(value, referenceValue(text)));
  FUZZ_CHECK(sameValue(primi::textValue(withBlanks(text, " \t\n\r")), value));

  if (!isReplyLine(text)) return 0;
  const NumberReply reply = readNumberReply(text);
  if (reply.verdict == Verdict::kAccepted) {
    FUZZ_CHECK(std::isfinite(reply.value));
    FUZZ_CHECK(sameValue(reply.value, value));
  }
  const std::string spread = withBlanks(text, " \t");
  if (spread.size() <= static_cast<std::size_t>(primi::kMaxLineLength)) {
    const NumberReply spreadReply = readNumberReply(spread);
    FUZZ_CHECK(spreadReply.verdict == reply.verdict);
    FUZZ_CHECK(sameValue(spreadReply.value, reply.value));
  }
  return 0;
}
