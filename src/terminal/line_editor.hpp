// The editing of a terminal reply: `LineEditor`, a pure state machine that
// takes the typed bytes one at a time, reads them as keys (KeyReader), and
// keeps the line and, for Up and Down, the replies typed before it
// (ReplyHistory).
#pragma once

#include <array>
#include <string_view>

#include "console/console.hpp"
#include "terminal/key_reader.hpp"
#include "terminal/reply_history.hpp"

namespace primi {

// What a typed byte did, in rising order of weight: a byte that does several
// things (a cut UTF-8 character before Enter) reports the weightiest.
enum class EditEvent {
  kNone,
  kCursorReport,
  kChanged,
  kBell,
  kSuspend,
  kLineDone,
  kEndOfInput,
  kInterrupt
};

class LineEditor {
 public:
  // The replies kept for Up and Down in each history, the oldest dropped first.
  static constexpr int kHistorySize = ReplyHistory::kSize;

  // Takes one byte as the terminal sends it. kCursorReport: the terminal
  // told where its cursor is (reportedColumn); kChanged: the line or the cursor
  // moved; kBell: a character was refused, the line being full, the first of
  // a run of refused characters (a paste) only; kSuspend: Ctrl-Z; kLineDone:
  // Enter, the line kept for Up; kEndOfInput: Ctrl-D on an empty line;
  // kInterrupt: Ctrl-C.
  EditEvent feed(unsigned char byte) { return apply(keys_.feed(byte)); }

  // Whether the bytes so far end in an ESC that may begin a sequence; when no
  // byte follows soon, lonelyEscape() says it was a key of its own.
  bool escapePending() const { return keys_.escapePending(); }
  // A lone Esc is ignored: the byte after it is read as the start of a key.
  void lonelyEscape() { keys_.lonelyEscape(); }

  // Empties the line for the next reply, which is kept in `history` and
  // recalls from it (0..kHistoryCount-1, or kNoHistory: neither); an escape
  // sequence or a character cut short by the end of the last line is dropped.
  void startLine(int history = kNoHistory);

  // The line in code page 437, text()[0..length-1], and the cursor, 0..length.
  std::string_view text() const { return line_.view(); }
  int cursor() const { return cursor_; }

  // The row and the column of the last cursor report, counted from 0 (the
  // terminal counts from 1).
  int reportedRow() const { return keys_.reportedRow(); }
  int reportedColumn() const { return keys_.reportedColumn(); }

 private:
  using Line = ReplyHistory::Line;

  // The edit of one key: its characters inserted, then what its code does.
  EditEvent apply(const Key& key);
  EditEvent edit(KeyCode code);
  EditEvent insert(const char* characters, int count);
  EditEvent moveCursor(int position);
  EditEvent erase(int from, int to);
  EditEvent eraseWordBefore();
  EditEvent recall(int age);

  KeyReader keys_;
  Line line_;
  int cursor_ = 0;
  // A character has been refused, and no key since has changed the line:
  // further refusals ring no bell.
  bool refusing_ = false;

  // The line's history, none when null. age_ is the reply the line shows,
  // counted back from the newest (1); 0 is the line being typed, kept in
  // draft_ while an older one is shown. A recalled line may be edited and
  // taken; moving on drops the edit.
  std::array<ReplyHistory, kHistoryCount> histories_{};
  ReplyHistory* history_ = nullptr;
  int age_ = 0;
  Line draft_;
};

}  // namespace primi
