#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "posix/codecs/byte_queue.h"

namespace posix {

// Whether the caller's terminal draws UTF-8, asked of the terminal itself: cursor position
// reports (ESC[6n) before, between and after two characters sent as UTF-8, a box line
// (U+2500, three bytes) and a cent sign (U+00A2, two bytes). A UTF-8 terminal draws each as
// one character and moves one column for each, even one that draws ambiguous characters
// wide, since the cent sign is narrow everywhere (the box line moves such a terminal two, and
// it gets the PC bytes, which it draws right). A terminal of the PC character set draws
// three glyphs, then two. An 8-bit ISO 8859 terminal takes the box line's last two bytes for
// C1 controls and moves one column, as UTF-8 would, but draws both bytes of the cent sign and
// moves two; so UTF-8 is the verdict only when each moved one column. A terminal that does
// not answer is a BBS terminal of the PC set, as most that keep quiet are.

// What the caller's terminal is asked, as it goes out.
constexpr std::string_view charset_probe_query = "\x1b[6n\xe2\x94\x80\x1b[6n\xc2\xa2\x1b[6n";

enum class ProbeVerdict : uint8_t { waiting, utf8, cp437 };

struct CursorPosition {
    uint16_t row = 0;
    uint16_t column = 0;
};

// The answers so far, and the escape sequence being read that may be one, across reads.
struct CharsetProbe {
    enum class Reading : uint8_t { nothing, escape, bracket, row, semicolon, column };

    ProbeVerdict verdict = ProbeVerdict::waiting;
    uint8_t reports = 0;
    std::array<CursorPosition, 3> positions{};  // before, between and after the characters
    Reading reading = Reading::nothing;
    std::array<uint8_t, 12> sequence{};  // ESC [ 4 digits ; 4 digits R
    uint8_t sequence_length = 0;
    uint8_t digits = 0;  // of the number being read
    uint16_t row = 0;
    uint16_t column = 0;
};

// The caller's bytes while the probe waits for its answers: the three reports (ESC [ row ;
// column R) are taken out; every other byte is added to `typed` in the order it came, the
// bytes after the verdict as well, as far as it has room (the rest is lost, as in an
// overrun). A sequence that turns out to be no report is typed text whole; one split
// between calls is read as if it had come whole.
void charset_probe_take(CharsetProbe& probe, std::span<const uint8_t> in, ByteQueue& typed);

// The time for answers is over: without all three reports the verdict is the PC character set,
// and a sequence begun but not ended is typed text.
void charset_probe_give_up(CharsetProbe& probe, ByteQueue& typed);

// Once there is a verdict, the bytes that take the probe's traces off the caller's screen,
// appended to `to_caller`: back to where the first report put the cursor and erase to the
// end of the line; without a report, to the start of the line and erase.
void charset_probe_clean_up(const CharsetProbe& probe, std::string& to_caller);

}  // namespace posix
