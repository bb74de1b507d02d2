#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace posix {

// For a caller whose terminal speaks UTF-8 instead of the PC character set (code page 437).

// The longest encoding of one PC byte: every glyph lies below U+10000.
constexpr size_t utf8_longest_byte = 3;

// PC bytes for the caller, into `out`: each as the UTF-8 of its glyph, except that the
// control bytes 00h-1Fh and 7Fh go out as themselves, so that escape sequences, CR, LF, BS
// and BEL keep working. As many bytes of `in` as fit there whole; returns how many were
// taken, `written` is how many went out. No output byte is ever 0xFF.
size_t utf8_encode(std::span<const uint8_t> in, std::span<uint8_t> out, size_t& written);

// A character of the caller's being decoded, across reads.
struct Utf8Input {
    char32_t value = 0;     // the bits gathered so far
    uint8_t remaining = 0;  // continuation bytes still to come
    uint8_t low = 0x80;     // the range of the next continuation byte: narrower after E0,
    uint8_t high = 0xBF;    // ED, F0 and F4, which keeps out overlongs, surrogates, > U+10FFFF
    bool skipping = false;  // after a bad sequence: its continuation bytes go with it
};

// Room the decoding of `count` bytes needs: the first byte may end the sequence left open
// by the last read, giving its '?' as well as itself.
constexpr size_t utf8_decode_room(size_t count) { return count + 1; }

// UTF-8 from the caller back to PC bytes, written to `out` (room for utf8_decode_room(
// in.size()) bytes); returns how many. ASCII, controls included, passes as it is; a
// character goes to the byte of its glyph (so the pictures of the control range give their
// control bytes, as the console's keys do), or to '?' when the PC has no such glyph. A
// malformed, overlong or surrogate sequence becomes one '?', and decoding starts again at
// the next byte that can begin a character. A sequence split between reads decodes once
// it is complete.
size_t utf8_decode(Utf8Input& input, std::span<const uint8_t> in, uint8_t* out);

}  // namespace posix
