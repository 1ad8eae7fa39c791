#include "console/number_text.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include "console/console.hpp"

namespace primi {
namespace {

// Digits after the point that render every double exactly (its exact decimal
// expansion has at most 767 significant digits).
constexpr int kExactPrecision = 780;

// Significant digits that take part in a value read from text.
constexpr int kReadDigits = 18;

// A value of at most 18 digits times 10^scale is infinite or zero for every
// |scale| beyond this bound; clamping there keeps the arithmetic inside int64_t.
constexpr std::int64_t kScaleClamp = 100000;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Gives the first index at or after `at` in text[0..size-1] that is not a
// blank.
std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && isNumberBlank(text[at])) ++at;
  return at;
}

// Writes the decimal digits of magnitude (at least two) to out[0..length-1],
// gives the length.
int putExponent(int magnitude, char* out) {
  assert(magnitude >= 0);
  std::array<char, 8> reversed{};
  int count = 0;
  do {
    reversed[static_cast<std::size_t>(count++)] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (count < 2) reversed[static_cast<std::size_t>(count++)] = '0';
  for (int i = 0; i < count; ++i) out[i] = reversed[static_cast<std::size_t>(count - 1 - i)];
  return count;
}

}  // namespace

int formatNumber(double value, char* out) {
  int length = 0;
  if (std::isnan(value)) {
    for (char c : std::string_view(" NaN")) out[length++] = c;
    return length;
  }
  out[length++] = value < 0 ? '-' : ' ';  // a negative zero gets the blank too
  const double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    for (char c : std::string_view("Inf")) out[length++] = c;
    return length;
  }
  if (magnitude == 0) {
    out[length++] = '0';
    return length;
  }
  if (magnitude < 1e16 && magnitude == std::floor(magnitude)) {
    // A whole number of at most 16 digits is its digits, as the expansion
    // below would give them: every digit exact, the trailing zeros put back.
    // Counts and primes of the small search are printed so, row after row.
    const std::to_chars_result written = std::to_chars(out + length, out + kNumberTextCapacity,
                                                       static_cast<std::uint64_t>(magnitude));
    assert(written.ec == std::errc{});
    return static_cast<int>(written.ptr - out);
  }

  // The exact expansion d.ddd...e+x; its first 17 digits are exact, not rounded.
  std::array<char, kExactPrecision + 16> exact{};
  [[maybe_unused]] const std::to_chars_result rendered =
      std::to_chars(exact.data(), exact.data() + exact.size(), magnitude,
                    std::chars_format::scientific, kExactPrecision);
  assert(rendered.ec == std::errc{});
  assert(exact[1] == '.' && exact[2 + kExactPrecision] == 'e');
  int exponent = std::atoi(exact.data() + 3 + kExactPrecision);

  // s[0..15]: the 16 leading digits, rounded half up on the 17th.
  std::array<char, kPrintDigits> s{};
  s[0] = exact[0];
  for (int i = 1; i < kPrintDigits; ++i)
    s[static_cast<std::size_t>(i)] = exact[static_cast<std::size_t>(i + 1)];
  int e = exponent - (kPrintDigits - 1);  // power of ten of s's last digit
  if (exact[kPrintDigits + 1] >= '5') {
    int i = kPrintDigits - 1;
    while (i >= 0 && s[static_cast<std::size_t>(i)] == '9') s[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++s[static_cast<std::size_t>(i)];
    } else {  // 9999999999999999 carried into a 17th digit: 1000000000000000 * 10
      s[0] = '1';
      ++e;
    }
  }
  int digits = kPrintDigits;
  while (digits > 1 && s[static_cast<std::size_t>(digits - 1)] == '0') --digits, ++e;

  const int p = e + digits;  // digits before the decimal point
  if (std::abs(e) <= kPrintDigits && p <= kPrintDigits) {
    if (p >= digits) {
      for (int i = 0; i < digits; ++i) out[length++] = s[static_cast<std::size_t>(i)];
      for (int i = digits; i < p; ++i) out[length++] = '0';
    } else if (p > 0) {
      for (int i = 0; i < p; ++i) out[length++] = s[static_cast<std::size_t>(i)];
      out[length++] = '.';
      for (int i = p; i < digits; ++i) out[length++] = s[static_cast<std::size_t>(i)];
    } else {
      out[length++] = '.';
      for (int i = p; i < 0; ++i) out[length++] = '0';
      for (int i = 0; i < digits; ++i) out[length++] = s[static_cast<std::size_t>(i)];
    }
  } else {
    out[length++] = s[0];
    if (digits > 1) {
      out[length++] = '.';
      for (int i = 1; i < digits; ++i) out[length++] = s[static_cast<std::size_t>(i)];
    }
    const int shown = e + digits - 1;
    out[length++] = 'D';
    out[length++] = shown < 0 ? '-' : '+';
    length += putExponent(std::abs(shown), out + length);
  }
  assert(length <= kNumberTextCapacity);
  return length;
}

std::string numberText(double value) {
  std::array<char, kNumberTextCapacity> text{};
  const int length = formatNumber(value, text.data());
  return std::string(text.data(), static_cast<std::size_t>(length));
}

NumberReading readNumber(std::string_view text) {
  NumberReading reading;
  std::size_t at = skipBlanks(text, 0);
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

  // kept[0..keptCount-1]: the significant digits that count; the value is
  // kept * 10^scale.
  std::array<char, kReadDigits + 24> kept{};
  int keptCount = 0;
  std::int64_t scale = 0;
  bool inFraction = false;
  for (;;) {
    at = skipBlanks(text, at);
    if (at == text.size()) break;
    const char c = text[at];
    if (c == '.' && !inFraction) {
      inFraction = true;
    } else if (isDigit(c)) {
      reading.found = true;
      const bool significant = keptCount > 0 || c != '0';
      if (keptCount < kReadDigits && significant) {
        kept[static_cast<std::size_t>(keptCount++)] = c;
        if (inFraction) --scale;
      } else if (keptCount < kReadDigits) {  // a leading zero
        if (inFraction) --scale;
      } else if (!inFraction) {  // beyond the 18th digit: read as 0
        ++scale;
      }
    } else {
      break;
    }
    reading.end = ++at;
  }
  if (!reading.found) return NumberReading{};

  at = skipBlanks(text, at);
  if (at < text.size() &&
      (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
    std::size_t look = skipBlanks(text, at + 1);
    bool exponentNegative = false;
    if (look < text.size() && (text[look] == '+' || text[look] == '-')) {
      exponentNegative = text[look++] == '-';
    }
    // The digits before an exponent move the scale by at most text.size(), so
    // an exponent clamped beyond that still gives the same infinity or zero.
    const std::int64_t exponentClamp = kScaleClamp + static_cast<std::int64_t>(text.size());
    std::int64_t exponent = 0;
    for (;;) {
      look = skipBlanks(text, look);
      if (look == text.size() || !isDigit(text[look])) break;
      exponent = std::min(exponent * 10 + (text[look] - '0'), exponentClamp);
      reading.end = ++look;
    }
    scale += exponentNegative ? -exponent : exponent;
  }

  if (keptCount == 0) {
    reading.value = negative ? -0.0 : 0.0;
    return reading;
  }
  scale = std::clamp(scale, -kScaleClamp, kScaleClamp);
  // "-ddd...e-nnnnnn": a clean decimal text that strtod rounds correctly; it has
  // no point, so the locale cannot change its reading.
  std::array<char, kReadDigits + 24> clean{};
  std::size_t n = 0;
  if (negative) clean[n++] = '-';
  for (int i = 0; i < keptCount; ++i) clean[n++] = kept[static_cast<std::size_t>(i)];
  clean[n++] = 'e';
  const auto [end, error] = std::to_chars(clean.data() + n, clean.data() + clean.size() - 1, scale);
  assert(error == std::errc{});
  *end = '\0';
  reading.value = std::strtod(clean.data(), nullptr);
  return reading;
}

double textValue(std::string_view text) {
  return readNumber(text).value;
}

}  // namespace primi
