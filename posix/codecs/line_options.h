#pragma once
#include <cstdint>

namespace posix {

// How a line treats its bytes between the caller and the COM port:
//   telnet  the connection speaks telnet (posix/codecs/telnet_codec.h);
//   utf8    the caller's terminal speaks UTF-8 rather than the PC character set
//           (posix/codecs/utf8_stream.h);
//   delbs   the caller's terminal sends DEL for its Backspace key;
//   clearhome  the caller's terminal does not home the cursor on ESC[2J (posix/codecs/clear_home.h).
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
    bool utf8 = false;
    bool delbs = false;
    bool clearhome = false;
};

inline uint8_t del_as_backspace(uint8_t byte) { return byte == 0x7F ? 0x08 : byte; }

}  // namespace posix
