// The keys of terminal replies.
//
// Read from the terminal (ESC is 0x1B, BEL 0x07; every other sequence is
// consumed whole and ignored):
//   ESC [ D, ESC O D                         cursor left
//   ESC [ C, ESC O C                         cursor right
//   ESC [ A, ESC O A                         Up: the reply before the one shown
//   ESC [ B, ESC O B                         Down: the reply after it, at last the line typed
//   ESC [ H, ESC O H, ESC [ 1 ~, ESC [ 7 ~   Home (also Ctrl-A, 0x01)
//   ESC [ F, ESC O F, ESC [ 4 ~, ESC [ 8 ~   End (also Ctrl-E, 0x05)
//   ESC [ 3 ~                                Delete
//   ESC [ <row> ; <column> R                 where the cursor is, as the terminal
//                                            reports it after ESC [ 6 n
//   ESC [ <parameters 0x30..0x3F> <intermediates 0x20..0x2F> <final 0x40..0x7E>
//   ESC O <one byte 0x20..0x7E>
//   ESC ] <string> BEL, ESC ] <string> ESC \  an OSC (a pasted window title)
//   ESC P, ESC _, ESC ^, ESC X <string> ESC \ a DCS, APC, PM or SOS
//   ESC ESC                                  the first ESC alone
//   ESC <any other byte>                     ESC alone, then the byte as typed
//   ESC and nothing within kEscapeWait       ESC alone (lonelyEscape)
// A string holds the bytes 0x20..0x7E and 0x80..0xFF. An ESC alone is ignored.
// The controls 0x7F and 0x08 (Backspace), 0x15 (Ctrl-U, clear the line),
// 0x17 (Ctrl-W, the word before the cursor), 0x0B (Ctrl-K, the line from the
// cursor on), 0x0D and 0x0A (Enter), 0x04 (Ctrl-D), 0x03 (Ctrl-C), 0x1A
// (Ctrl-Z). A byte that fits no sequence (a control byte in a string among
// them) cuts it off and counts as typed by itself.
//
#include "terminal/key_reader.hpp"

#include <algorithm>
#include <cassert>

namespace primi {
namespace {

constexpr unsigned char kCtrlA = 0x01;
constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kCtrlD = 0x04;
constexpr unsigned char kCtrlE = 0x05;
constexpr unsigned char kBell = 0x07;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kCtrlK = 0x0B;
constexpr unsigned char kCtrlU = 0x15;
constexpr unsigned char kCtrlW = 0x17;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

// The key of each control byte, kNone for those that do nothing.
constexpr std::array<KeyCode, 0x20> kControlKeys = [] {
  std::array<KeyCode, 0x20> keys{};
  keys[kCtrlA] = KeyCode::kHome;
  keys[kCtrlC] = KeyCode::kInterrupt;
  keys[kCtrlD] = KeyCode::kEndOfInput;
  keys[kCtrlE] = KeyCode::kEnd;
  keys[kBackspace] = KeyCode::kBackspace;
  keys['\n'] = KeyCode::kEnter;
  keys[kCtrlK] = KeyCode::kEraseToEnd;
  keys['\r'] = KeyCode::kEnter;
  keys[kCtrlU] = KeyCode::kClearLine;
  keys[kCtrlW] = KeyCode::kEraseWordBefore;
  keys[kCtrlZ] = KeyCode::kSuspend;
  return keys;
}();

Key keyOf(KeyCode code) {
  Key key;
  key.code = code;
  return key;
}

}  // namespace

void KeyReader::reset() {
  mode_ = Mode::kText;
  char cut[Utf8Decoder::kMaxOutput];
  decoder_.finish(cut);
}

void KeyReader::lonelyEscape() {
  if (mode_ == Mode::kEscape) mode_ = Mode::kText;
}

Key KeyReader::feed(unsigned char byte) {
  switch (mode_) {
    case Mode::kText:
      return textByte(byte);
    case Mode::kEscape:
      return escapeByte(byte);
    case Mode::kControlSequence:
      if (byte >= 0x30 && byte <= 0x3F) {
        if (parameterCount_ < static_cast<int>(parameters_.size())) {
          parameters_[static_cast<std::size_t>(parameterCount_)] = static_cast<char>(byte);
        }
        ++parameterCount_;
        noteReportByte(byte);
      } else if (byte >= 0x20 && byte <= 0x2F) {
        intermediates_ = true;
      } else {
        mode_ = Mode::kText;
        return byte >= 0x40 && byte <= 0x7E ? controlSequence(byte) : textByte(byte);
      }
      return Key{};
    case Mode::kSingleShift:
      mode_ = Mode::kText;
      return byte >= 0x20 && byte <= 0x7E ? singleShift(byte) : textByte(byte);
    case Mode::kString:
    case Mode::kStringEscape:
      return stringByte(byte);
  }
  return Key{};
}

// The byte after an ESC: what sequence it begins, if any.
Key KeyReader::escapeByte(unsigned char byte) {
  mode_ = Mode::kText;
  switch (byte) {
    case '[':
      mode_ = Mode::kControlSequence;
      parameterCount_ = 0, intermediates_ = false;
      reportNumbers_ = {}, reportFields_ = 0;
      return Key{};
    case 'O':
      mode_ = Mode::kSingleShift;
      return Key{};
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      mode_ = Mode::kString;
      bellEndsString_ = byte == ']';
      return Key{};
    default:
      // ESC ESC starts afresh; after a lone ESC the byte is a key of its own.
      return textByte(byte);
  }
}

// A byte of a string: its body, its end, or a byte that cuts it off.
Key KeyReader::stringByte(unsigned char byte) {
  if (mode_ == Mode::kStringEscape) {
    if (byte == '\\') {
      mode_ = Mode::kText;  // ST
      return Key{};
    }
    return escapeByte(byte);  // the ESC begins another sequence
  }
  if (byte == kEscape) {
    mode_ = Mode::kStringEscape;
  } else if (byte == kBell && bellEndsString_) {
    mode_ = Mode::kText;
  } else if (byte < 0x20 || byte == kDelete) {
    mode_ = Mode::kText;
    return textByte(byte);
  }
  return Key{};
}

// A byte outside any escape sequence.
Key KeyReader::textByte(unsigned char byte) {
  Key key;
  if (byte >= 0x80) {
    key.count = decoder_.feed(byte, key.characters.data());
    return key;
  }
  // An ASCII byte ends a character cut short; its '?'s go in first.
  key.count = decoder_.finish(key.characters.data());
  if (byte >= 0x20 && byte < kDelete) {
    key.characters[static_cast<std::size_t>(key.count++)] = static_cast<char>(byte);
  } else if (byte == kDelete) {
    key.code = KeyCode::kBackspace;
  } else if (byte == kEscape) {
    mode_ = Mode::kEscape;
  } else {
    assert(byte < kControlKeys.size());
    key.code = kControlKeys[byte];
  }
  return key;
}

// A parameter byte of a control sequence, as part of a cursor report: digits
// and one ';' between two numbers.
void KeyReader::noteReportByte(unsigned char byte) {
  constexpr int kLargest = 9999;
  if (reportFields_ < 0) return;
  if (byte == ';') {
    reportFields_ = reportFields_ == 1 ? 2 : -1;
    return;
  }
  if (byte < '0' || byte > '9') {
    reportFields_ = -1;
    return;
  }
  if (reportFields_ == 0) reportFields_ = 1;
  int& number = reportNumbers_[static_cast<std::size_t>(reportFields_ - 1)];
  number = std::min(kLargest, number * 10 + (byte - '0'));
}

// ESC [ parameters[0..parameterCount_-1] finalByte.
Key KeyReader::controlSequence(unsigned char finalByte) {
  if (finalByte == 'R' && !intermediates_ && reportFields_ == 2 && reportNumbers_[0] > 0 &&
      reportNumbers_[1] > 0) {
    reportedRow_ = reportNumbers_[0] - 1;
    reportedColumn_ = reportNumbers_[1] - 1;
    return keyOf(KeyCode::kCursorReport);
  }
  if (intermediates_ || parameterCount_ > 1) return Key{};
  if (parameterCount_ == 0) return singleShift(finalByte);
  if (finalByte != '~') return Key{};
  switch (parameters_[0]) {
    case '1':
    case '7':
      return keyOf(KeyCode::kHome);
    case '4':
    case '8':
      return keyOf(KeyCode::kEnd);
    case '3':
      return keyOf(KeyCode::kDelete);
    default:
      return Key{};
  }
}

// ESC O finalByte, and ESC [ finalByte, which mean the same keys.
Key KeyReader::singleShift(unsigned char finalByte) {
  switch (finalByte) {
    case 'D':
      return keyOf(KeyCode::kLeft);
    case 'C':
      return keyOf(KeyCode::kRight);
    case 'A':
      return keyOf(KeyCode::kUp);
    case 'B':
      return keyOf(KeyCode::kDown);
    case 'H':
      return keyOf(KeyCode::kHome);
    case 'F':
      return keyOf(KeyCode::kEnd);
    default:
      return Key{};
  }
}

}  // namespace primi
