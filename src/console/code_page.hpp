// Code page 437, in which the program keeps its texts, and UTF-8, in which the
// terminal shows and sends them.
#pragma once

#include <string>
#include <string_view>

namespace primi {

// The code page 437 byte of a Unicode character; '?' where the page has none.
char cp437FromCodePoint(char32_t codePoint);

// Appends the UTF-8 form of a character of the Basic Multilingual Plane.
void appendUtf8(std::string& out, char32_t codePoint);

// The UTF-8 text of code page 437 bytes. ASCII stands for itself, line feed and
// tab included; every other control byte (which only a reply read from a pipe
// can hold) is shown by its control picture, U+2400 to U+241F and U+2421
// ("1<NUL>00" as "1\u240000"), one column wide like every other character.
std::string cp437ToUtf8(std::string_view text);

// Appends cp437ToUtf8(text) to `out`, in the storage `out` already has where
// it has room: the output's buffer takes every row so, without a text of its
// own per row.
void appendCp437AsUtf8(std::string& out, std::string_view text);

// The code page 437 text of UTF-8, decoded strictly: every byte of an invalid
// or cut sequence becomes '?', as does a character the page does not have.
std::string utf8ToCp437(std::string_view text);

}  // namespace primi
