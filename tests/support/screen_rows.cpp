/*
 * Turns captured screen text back into something a test can compare: one function joins the rows
 * and walks them as consecutively numbered result lines, the other rewrites the time rows. Neither
 * keeps state between calls.
 */
#include "support/screen_rows.hpp"

#include <sstream>
#include <string_view>

#include "console/code_page.hpp"
#include "console/console.hpp"

namespace primi::testing {

ResultLines readResultLines(const std::string& screen) {
  ResultLines lines;
  std::string joined;
  std::istringstream rows(screen);
  for (std::string row; std::getline(rows, row);) {
    // The width is measured after conversion to CP437, where a character is one byte; in UTF-8 the
    // "è" alone takes two, so a full row would look too wide.
    if (utf8ToCp437(row).size() > static_cast<std::size_t>(kScreenWidth)) {
      lines.fault = "a row wider than the screen: \"" + row + "\"";
      return lines;
    }
    joined += row;
  }
  const std::string tail = " è PRIMO";
  std::size_t at = 0;
  for (int count = 1; at < joined.size(); ++count) {
    const std::string head = " " + std::to_string(count) + " )  p = ";
    const std::size_t end = joined.find(tail, at);
    // The head carries the expected count, so a skipped or repeated number stops the reading here
    // just as a missing tail does.
    if (joined.compare(at, head.size(), head) != 0 || end == std::string::npos) {
      lines.fault = "not a result line at \"" + joined.substr(at) + "\"";
      break;
    }
    lines.primes.push_back(joined.substr(at + head.size(), end - at - head.size()));
    at = end + tail.size();
  }
  return lines;
}

std::string maskTime(const std::string& screen) {
  constexpr std::string_view kLabel = "tempo di calcolo: ";
  constexpr std::string_view kUnit = " secondi\n";
  std::string masked;
  std::size_t at = 0;
  while (at < screen.size()) {
    std::size_t end = screen.find('\n', at);
    end = end == std::string::npos ? screen.size() : end + 1;
    const std::string_view row(screen.data() + at, end - at);
    // kUnit ends in a newline, so a last row without one is copied unmasked.
    const bool timeLine = row.starts_with(kLabel) && row.ends_with(kUnit) &&
                          row.substr(kLabel.size(), row.size() - kLabel.size() - kUnit.size())
                                  .find_first_not_of(" -.0123456789D+") == std::string_view::npos;
    if (timeLine) {
      masked += std::string(kLabel) + "#" + std::string(kUnit);
    } else {
      masked += row;
    }
    at = end;
  }
  return masked;
}

}  // namespace primi::testing
