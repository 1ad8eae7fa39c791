#include "terminal/line_editor.hpp"

#include <cassert>
#include <cstring>

namespace primi {
namespace {

EditEvent weightier(EditEvent a, EditEvent b) {
  return a < b ? b : a;
}

}  // namespace

void LineEditor::startLine(int history) {
  assert(history == kNoHistory || (history >= 0 && history < kHistoryCount));
  line_.length = 0, cursor_ = 0;
  history_ = history == kNoHistory ? nullptr : &histories_[static_cast<std::size_t>(history)];
  age_ = 0;
  refusing_ = false;
  keys_.reset();
}

EditEvent LineEditor::apply(const Key& key) {
  const EditEvent typed = insert(key.characters.data(), key.count);
  EditEvent event = weightier(typed, edit(key.code));
  // One bell for a run of refused characters, however long: a paste beyond
  // the line's room rings once.
  if (event == EditEvent::kBell) {
    if (refusing_) event = EditEvent::kNone;
    refusing_ = true;
  } else if (event != EditEvent::kNone && event != EditEvent::kCursorReport) {
    refusing_ = false;
  }
  return event;
}

EditEvent LineEditor::edit(KeyCode code) {
  switch (code) {
    case KeyCode::kNone:
      return EditEvent::kNone;
    case KeyCode::kLeft:
      return cursor_ > 0 ? moveCursor(cursor_ - 1) : EditEvent::kNone;
    case KeyCode::kRight:
      return cursor_ < line_.length ? moveCursor(cursor_ + 1) : EditEvent::kNone;
    case KeyCode::kUp:
      return history_ != nullptr && age_ < history_->count() ? recall(age_ + 1) : EditEvent::kNone;
    case KeyCode::kDown:
      return age_ > 0 ? recall(age_ - 1) : EditEvent::kNone;
    case KeyCode::kHome:
      return moveCursor(0);
    case KeyCode::kEnd:
      return moveCursor(line_.length);
    case KeyCode::kDelete:
      return erase(cursor_, cursor_ < line_.length ? cursor_ + 1 : cursor_);
    case KeyCode::kBackspace:
      return erase(cursor_ > 0 ? cursor_ - 1 : 0, cursor_);
    case KeyCode::kEnter:
      if (history_ != nullptr) history_->keep(line_);
      return EditEvent::kLineDone;
    case KeyCode::kClearLine:
      return erase(0, line_.length);
    case KeyCode::kEraseWordBefore:
      return eraseWordBefore();
    case KeyCode::kEraseToEnd:
      return erase(cursor_, line_.length);
    case KeyCode::kEndOfInput:
      return line_.length == 0 ? EditEvent::kEndOfInput : EditEvent::kNone;
    case KeyCode::kInterrupt:
      return EditEvent::kInterrupt;
    case KeyCode::kSuspend:
      return EditEvent::kSuspend;
    case KeyCode::kCursorReport:
      return EditEvent::kCursorReport;
  }
  return EditEvent::kNone;
}

// Inserts characters[0..count-1] at the cursor while the line has room.
EditEvent LineEditor::insert(const char* characters, int count) {
  assert(count >= 0 && count <= Utf8Decoder::kMaxOutput + 1);
  if (count == 0) return EditEvent::kNone;
  const int room = kMaxLineLength - line_.length;
  const int taken = count < room ? count : room;
  if (taken > 0) {
    char* at = line_.text.data() + cursor_;
    std::memmove(at + taken, at, static_cast<std::size_t>(line_.length - cursor_));
    std::memcpy(at, characters, static_cast<std::size_t>(taken));
    line_.length += taken, cursor_ += taken;
  }
  return taken < count ? EditEvent::kBell : EditEvent::kChanged;
}

EditEvent LineEditor::moveCursor(int position) {
  assert(position >= 0 && position <= line_.length);
  if (position == cursor_) return EditEvent::kNone;
  cursor_ = position;
  return EditEvent::kChanged;
}

// Removes line_[from..to-1], 0 <= from <= to <= length; the cursor stays
// before the same character, or goes to `from` when it stood in the range.
EditEvent LineEditor::erase(int from, int to) {
  assert(from >= 0 && from <= to && to <= line_.length);
  if (from == to) return EditEvent::kNone;
  char* at = line_.text.data() + from;
  std::memmove(at, at + (to - from), static_cast<std::size_t>(line_.length - to));
  line_.length -= to - from;
  if (cursor_ >= to) {
    cursor_ -= to - from;
  } else if (cursor_ > from) {
    cursor_ = from;
  }
  return EditEvent::kChanged;
}

// The blanks before the cursor and the word before them.
EditEvent LineEditor::eraseWordBefore() {
  int from = cursor_;
  while (from > 0 && line_.text[static_cast<std::size_t>(from - 1)] == ' ') --from;
  while (from > 0 && line_.text[static_cast<std::size_t>(from - 1)] != ' ') --from;
  return erase(from, cursor_);
}

// Shows the reply `age` back from the newest (1..count of the history), or
// the line being typed (0), with the cursor at its end.
EditEvent LineEditor::recall(int age) {
  assert(history_ != nullptr && age >= 0 && age <= history_->count() && age != age_);
  if (age_ == 0) draft_ = line_;
  age_ = age;
  line_ = age == 0 ? draft_ : history_->at(age);
  cursor_ = line_.length;
  return EditEvent::kChanged;
}

}  // namespace primi
