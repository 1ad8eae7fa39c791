// The keys of a terminal reply, read from the bytes the terminal sends one
// at a time: typed characters, editing keys and the cursor reports the
// terminal gives when asked.
#pragma once

#include <array>

#include "console/utf8_decoder.hpp"

namespace primi {

enum class KeyCode {
  kNone,
  kLeft,
  kRight,
  kUp,
  kDown,
  kHome,
  kEnd,
  kDelete,
  kBackspace,
  kEnter,
  kClearLine,        // Ctrl-U
  kEraseWordBefore,  // Ctrl-W
  kEraseToEnd,       // Ctrl-K
  kEndOfInput,       // Ctrl-D
  kInterrupt,        // Ctrl-C
  kSuspend,          // Ctrl-Z
  kCursorReport,     // where the cursor is: KeyReader::reportedRow, reportedColumn
};

// What one byte gave: characters[0..count-1] typed, in code page 437 (a
// character cut short by the byte comes as '?'s before what the byte typed),
// then the key `code`.
struct Key {
  std::array<char, Utf8Decoder::kMaxOutput + 1> characters{};
  int count = 0;
  KeyCode code = KeyCode::kNone;
};

class KeyReader {
 public:
  // Takes one byte as the terminal sends it.
  Key feed(unsigned char byte);

  // Whether the bytes so far end in an ESC that may begin a sequence; when no
  // byte follows soon, lonelyEscape() says it was a key of its own.
  bool escapePending() const { return mode_ == Mode::kEscape; }
  // A lone Esc is ignored: the byte after it is read as the start of a key.
  void lonelyEscape();

  // Drops an escape sequence or a character cut short.
  void reset();

  // The row and the column of the last cursor report, counted from 0 (the
  // terminal counts from 1).
  int reportedRow() const { return reportedRow_; }
  int reportedColumn() const { return reportedColumn_; }

 private:
  // kString: the body of an OSC, DCS, APC, PM or SOS string, ended by ST
  // (ESC \), an OSC also by BEL; kStringEscape: an ESC inside it.
  enum class Mode { kText, kEscape, kControlSequence, kSingleShift, kString, kStringEscape };

  Key textByte(unsigned char byte);
  Key escapeByte(unsigned char byte);
  Key stringByte(unsigned char byte);
  void noteReportByte(unsigned char byte);
  Key controlSequence(unsigned char finalByte);
  static Key singleShift(unsigned char finalByte);

  Mode mode_ = Mode::kText;
  // The parameter bytes of a control sequence; the sequences known here have
  // at most one. parameterCount_ counts all of them, kept or not.
  std::array<char, 2> parameters_{};
  int parameterCount_ = 0;
  bool intermediates_ = false;
  // The parameters of a control sequence read as the two numbers of a cursor
  // report, row;column: reportFields_ counts the fields begun, -1 once a byte
  // fits no report.
  std::array<int, 2> reportNumbers_{};
  int reportFields_ = 0;
  int reportedRow_ = 0;
  int reportedColumn_ = 0;
  // The string being read is an OSC's, which BEL may end.
  bool bellEndsString_ = false;
  Utf8Decoder decoder_;
};

}  // namespace primi
