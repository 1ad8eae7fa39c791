// Keys as a terminal sends them, typed into a line editor, and the bytes of
// a line made visible for a test's message.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "terminal/line_editor.hpp"

namespace primi::testing {

inline const std::string kLeft = "\x1b[D";
inline const std::string kRight = "\x1b[C";
inline const std::string kHome = "\x1b[H";
inline const std::string kEnd = "\x1b[F";
inline const std::string kDelete = "\x1b[3~";
inline const std::string kBackspace = "\x7f";
inline const std::string kClear = "\x15";
inline const std::string kCtrlD = "\x04";
inline const std::string kCtrlW = "\x17";
inline const std::string kCtrlK = "\x0b";
inline const std::string kUp = "\x1b[A";
inline const std::string kDown = "\x1b[B";

// Feeds every byte of keys; gives the weightiest event seen.
inline EditEvent type(LineEditor& editor, const std::string& keys) {
  EditEvent weightiest = EditEvent::kNone;
  for (char c : keys) {
    const EditEvent event = editor.feed(static_cast<unsigned char>(c));
    if (event > weightiest) weightiest = event;
  }
  return weightiest;
}

inline std::string visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace primi::testing
