#pragma once
#include <cstdint>

namespace posix {

// The character set of the caller's terminal: asked of the terminal as the caller connects
// (posix/codecs/charset_probe.h), or given.
enum class Charset : uint8_t { automatic, utf8, cp437 };

// How a line treats its bytes between the caller and the COM port. The defaults suit the
// terminals callers have today; the door's own bytes are what the options translate.
//   telnet     the connection speaks telnet (posix/codecs/telnet_codec.h);
//   charset    UTF-8 rather than the PC character set (posix/codecs/utf8_stream.h), or
//              the PC set as it is; by default the caller's terminal is asked;
//   delbs      DEL from the caller is its Backspace key, BS for the door (default on);
//   clearhome  the cursor goes home after ESC[2J, which the xterm family's clear leaves
//              where it was (posix/codecs/clear_home.h; default on).
//
// Input, caller to port:  telnet decode -> UTF-8 decode -> DEL as BS.
// Output, port to caller: cursor home after a clear -> UTF-8 encode -> telnet encode.
//
// Telnet is the outermost layer, the framing of the connection itself: its commands
// arrive between the characters, and the data inside it is the caller's UTF-8. On output
// the doubling of 0xFF comes last, after the UTF-8 encoding, which never gives that byte
// (UTF-8 has no C0, C1 or F5-FF bytes, and our glyphs need no lead above E2h); with utf8
// the doubling finds nothing to do, with PC bytes it doubles the 0xFF of a non-breaking
// space. DEL becomes BS last, once the byte is a PC byte: the UTF-8 decoding passes DEL as
// it is, and the house glyph it turns into 7Fh becomes BS as well. The cursor home follows
// the clear first, while the bytes are still the door's PC bytes.
struct LineOptions {
    bool telnet = false;
    Charset charset = Charset::automatic;
    bool delbs = true;
    bool clearhome = true;
};

inline uint8_t del_as_backspace(uint8_t byte) { return byte == 0x7F ? 0x08 : byte; }

}  // namespace posix
