#pragma once
#include <cstdint>

namespace posix {

// How a terminal shows one text cell of a PC attribute byte (foreground bits 0-3,
// background bits 4-6, blink bit 7), in curses color numbers.
struct CellStyle {
    short foreground = 7;
    short background = 0;
    bool bold = false;  // the bright half of the foregrounds on an 8-color terminal
    bool blink = false;
    bool underline = false;  // the monochrome adapter's underline attribute
    bool hidden = false;     // the glyph cannot be seen: draw a blank (the foreground is then free)
};

// `foregrounds` is 16 when the terminal has colors 8-15 for the bright foregrounds,
// else 8. A monochrome adapter's attributes mean normal, bright, reverse, underline and
// hidden rather than colors.
CellStyle cell_style(uint8_t attribute, int foregrounds, bool monochrome);

}  // namespace posix
