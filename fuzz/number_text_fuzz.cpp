// numberText on every finite double.
//
// The input picks the value in one of three ways (its first byte): the next
// eight bytes as the bits of a double, the rest as a decimal text read by
// strtod (so that seeds such as 9999999999999999.5 lead the search to the
// edges of the notations), or a short mantissa times a power of ten.
//
// Properties: the sign position is "-" for a negative value and a blank
// otherwise; the text reads back through textValue to the value rounded to 16
// significant digits (half up on the 17th digit of the exact expansion, which
// glibc's printf gives here); it holds a D exponent exactly when those digits
// s, with the power of ten e of the last one, break the rule |e| <= 16 and
// e + length(s) <= 16; fixed notation never has a 0 before the point.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.hpp"
#include "console/number_text.hpp"
#include "harness.hpp"

namespace primi::fuzz {
namespace {

constexpr int kExactDigits = 780;  // more than any double's exact expansion has

struct Rounded {
  std::string digits;  // 1 to 16 digits, no trailing zero
  int exponent = 0;    // the power of ten of the last digit
};

// The magnitude of a finite, non-zero value rounded to 16 significant digits.
Rounded roundTo16(double magnitude) {
  static_assert(kPrintDigits == 16);
  char exact[kExactDigits + 16];
  std::snprintf(exact, sizeof exact, "%.*e", kExactDigits, magnitude);
  const char* e = std::strchr(exact, 'e');
  FUZZ_CHECK(e != nullptr && exact[1] == '.');
  Rounded r;
  r.digits += exact[0];
  r.digits.append(exact + 2, 15);
  r.exponent = std::atoi(e + 1) - 15;
  if (exact[2 + 15] >= '5') {
    int i = 15;
    while (i >= 0 && r.digits[static_cast<std::size_t>(i)] == '9')
      r.digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++r.digits[static_cast<std::size_t>(i)];
    } else {
      r.digits = "1" + r.digits.substr(0, 15);
      ++r.exponent;
    }
  }
  while (r.digits.size() > 1 && r.digits.back() == '0') r.digits.pop_back(), ++r.exponent;
  return r;
}

double pickValue(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 3;
  ++data, --size;
  if (mode == 0) {
    std::uint8_t bits[sizeof(double)] = {};
    std::memcpy(bits, data, size < sizeof bits ? size : sizeof bits);
    double value;
    std::memcpy(&value, bits, sizeof value);
    return value;
  }
  if (mode == 1) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    return std::strtod(text.c_str(), nullptr);
  }
  std::int64_t mantissa = 0;
  for (std::size_t i = 1; i < size && i < 8; ++i) mantissa = mantissa * 256 + data[i];
  const int power = size > 0 ? static_cast<int>(data[0] % 64) - 32 : 0;
  return static_cast<double>(mantissa) * std::pow(10.0, power);
}

}  // namespace
}  // namespace primi::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primi::fuzz;
  const double value = pickValue(data, size);
  if (!std::isfinite(value)) return 0;
  const std::string text = primi::numberText(value);
  FUZZ_CHECK(!text.empty() && text.size() <= primi::kNumberTextCapacity);
  FUZZ_CHECK(text[0] == (value < 0 ? '-' : ' '));
  if (value == 0) {
    FUZZ_CHECK(text == " 0");
    return 0;
  }

  const Rounded r = roundTo16(std::fabs(value));
  const std::string expected =
      std::string(value < 0 ? "-" : "") + r.digits + "e" + std::to_string(r.exponent);
  const double reread = primi::textValue(text);
  const double wanted = std::strtod(expected.c_str(), nullptr);
  FUZZ_CHECK(std::memcmp(&reread, &wanted, sizeof reread) == 0);

  const int length = static_cast<int>(r.digits.size());
  const bool fixed = std::abs(r.exponent) <= 16 && r.exponent + length <= 16;
  FUZZ_CHECK((text.find('D') == std::string::npos) == fixed);
  if (fixed) {
    FUZZ_CHECK(text[1] != '0');
    FUZZ_CHECK(text.find_first_not_of("0123456789.", 1) == std::string::npos);
  } else {
    // d[.ddd]D+xx: the exponent sign and at least two digits.
    const std::size_t d = text.find('D');
    FUZZ_CHECK(d + 4 <= text.size() && (text[d + 1] == '+' || text[d + 1] == '-'));
  }
  return 0;
}
