// UTF-8 taken one byte at a time, as it arrives from a terminal or a pipe, and
// turned into code page 437.
#pragma once

namespace primi {

class Utf8Decoder {
 public:
  // The most characters one call gives: a cut character of three bytes and
  // the byte that cut it.
  static constexpr int kMaxOutput = 4;

  // Takes the next byte; writes the code page 437 characters it completes to
  // out[0..n-1] and gives n, 0 <= n <= kMaxOutput. An ASCII byte comes out as
  // itself, a complete character as its byte ('?' where the page has none),
  // and every byte that starts no valid character as '?'.
  int feed(unsigned char byte, char* out);

  // Ends the stream or the line: writes a '?' for each byte of a character cut
  // short to out[0..n-1] and gives n, 0 <= n < kMaxOutput.
  int finish(char* out);

 private:
  // Reads byte as the first byte of a character, with no character begun;
  // writes out[0..n-1] and gives n, 0 <= n <= 1.
  int start(unsigned char byte, char* out);

  char32_t codePoint_ = 0;
  int taken_ = 0;   // bytes of the current character taken so far
  int needed_ = 0;  // continuation bytes still to come
  // The range of the next continuation byte; narrower than 0x80..0xBF after
  // the leads whose second byte excludes overlong forms, surrogates and code
  // points beyond U+10FFFF.
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

}  // namespace primi
