/*
 * Keeps a partly read character between calls: start opens it from a lead byte, feed adds the
 * continuation bytes, and finish turns a cut one into '?' marks and resets the state.
 */
#include "console/utf8_decoder.hpp"

#include <cassert>

#include "console/code_page.hpp"

namespace primi {

int Utf8Decoder::feed(unsigned char byte, char* out) {
  if (taken_ == 0) return start(byte, out);
  if (byte >= low_ && byte <= high_) {
    // C3 A8 gives 0x03 << 6 | 0x28 = 0xE8.
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    ++taken_;
    low_ = 0x80, high_ = 0xBF;
    if (--needed_ > 0) return 0;
    out[0] = cp437FromCodePoint(codePoint_);
    taken_ = 0;
    return 1;
  }
  const int cut = finish(out);
  return cut + start(byte, out + cut);
}

int Utf8Decoder::finish(char* out) {
  const int cut = taken_;
  assert(cut < kMaxOutput);
  for (int i = 0; i < cut; ++i) out[i] = '?';
  taken_ = 0, needed_ = 0;
  // start only narrows the range, so a cut right after E0 would otherwise leave 0xA0 as the next
  // character's lower bound.
  low_ = 0x80, high_ = 0xBF;
  return cut;
}

int Utf8Decoder::start(unsigned char byte, char* out) {
  assert(taken_ == 0);
  if (byte < 0x80) {
    out[0] = static_cast<char>(byte);
    return 1;
  }
  // C0 and C1 could only begin overlong forms of ASCII.
  if (byte >= 0xC2 && byte <= 0xDF) {
    needed_ = 1, codePoint_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    needed_ = 2, codePoint_ = byte & 0x0F;
    if (byte == 0xE0) low_ = 0xA0;   // no overlong forms
    if (byte == 0xED) high_ = 0x9F;  // no surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    needed_ = 3, codePoint_ = byte & 0x07;
    if (byte == 0xF0) low_ = 0x90;   // no overlong forms
    if (byte == 0xF4) high_ = 0x8F;  // nothing beyond U+10FFFF
  } else {
    out[0] = '?';  // a continuation byte or a lead that starts nothing valid
    return 1;
  }
  taken_ = 1;
  return 0;
}

}  // namespace primi
