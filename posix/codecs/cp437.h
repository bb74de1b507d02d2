#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace posix {

// The glyph the PC shows for a byte of its character set, as a Unicode code point. The
// control range shows its pictures (1 is a smiling face), 0 shows as a space.
char32_t cp437_glyph(uint8_t byte);

// The byte whose glyph is `code_point`; false when the PC has no such glyph. Space gives
// 32, never 0.
bool cp437_byte(char32_t code_point, uint8_t& byte);

// Appends the UTF-8 encoding of a code point (one not above U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// The glyphs of a run of PC bytes, as UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace posix
