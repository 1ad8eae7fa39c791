// The number reading rule, shared by textValue and the console's number replies.
#pragma once

#include <cstddef>
#include <string_view>

namespace primi {

// Space, tab, line feed and carriage return: ignored wherever they stand in a
// number.
constexpr bool isNumberBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct NumberReading {
  double value = 0;     // +/- infinity beyond the range of a double
  std::size_t end = 0;  // text[end..] is what follows the number; 0 when none was found
  bool found = false;   // a mantissa digit was read
};

// Reads the number at the start of text[0..size-1]: blanks, sign, digits with
// at most one point, exponent letter E/e/D/d with sign and digits. Only the
// first 18 significant digits count; the result is the nearest double. An
// exponent letter without digits is not part of the number.
NumberReading readNumber(std::string_view text);

// Longest text numberText gives ("-1.234567890123457D+308" and the like).
inline constexpr int kNumberTextCapacity = 32;

// Writes the sign position and the digits of `value` to out[0..length-1],
// gives the length; out holds kNumberTextCapacity bytes.
int formatNumber(double value, char* out);

}  // namespace primi
