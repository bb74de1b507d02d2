#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace posix {

// Whether the caller's terminal draws UTF-8, asked of the terminal itself: a cursor
// position report (ESC[6n) before and after a box character sent as UTF-8 (U+2500, three
// bytes). A UTF-8 terminal draws one character and moves one column; a terminal of the PC
// character set draws three; one that does not answer is a BBS terminal of the PC set as
// well, as most that keep quiet are.

// What the caller's terminal is asked, as it goes out.
constexpr std::string_view charset_probe_query = "\x1b[6n\xe2\x94\x80\x1b[6n";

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
    std::array<CursorPosition, 2> positions{};
    Reading reading = Reading::nothing;
    std::array<uint8_t, 12> sequence{};  // ESC [ 4 digits ; 4 digits R
    uint8_t sequence_length = 0;
    uint8_t digits = 0;  // of the number being read
    uint16_t row = 0;
    uint16_t column = 0;
};

// The caller's bytes while the probe waits for its answers: the two reports (ESC [ row ;
// column R) are taken out; every other byte is appended to `typed` in the order it came,
// the bytes after the verdict as well. A sequence that turns out to be no report is typed
// text whole; one split between calls is read as if it had come whole.
void charset_probe_take(CharsetProbe& probe, std::span<const uint8_t> in, std::string& typed);

// The time for answers is over: without both reports the verdict is the PC character set,
// and a sequence begun but not ended is typed text.
void charset_probe_give_up(CharsetProbe& probe, std::string& typed);

// Once there is a verdict, the bytes that take the probe's traces off the caller's screen,
// appended to `to_caller`: back to where the first report put the cursor and erase to the
// end of the line; without a report, to the start of the line and erase.
void charset_probe_clean_up(const CharsetProbe& probe, std::string& to_caller);

}  // namespace posix
