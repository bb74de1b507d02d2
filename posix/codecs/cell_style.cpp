#include "posix/codecs/cell_style.h"

#include <array>

namespace posix {
namespace {

// PC color order (blue, green, cyan, red...) to curses order (red, green, yellow, blue...).
constexpr std::array<short, 8> curses_color = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr short black = 0, grey = 7;

// The color attribute that shows a monochrome attribute, and whether it is underlined.
uint8_t monochrome_as_color(uint8_t attribute, bool& underline) {
    const uint8_t intensity = attribute & 0x08;
    underline = false;
    switch (attribute & 0x77) {
        case 0x00: return 0x00;
        case 0x70: return static_cast<uint8_t>(0x70 | intensity);
        case 0x01: underline = true; return static_cast<uint8_t>(0x07 | intensity);
        default: return static_cast<uint8_t>(0x07 | intensity);
    }
}

}  // namespace

CellStyle cell_style(uint8_t attribute, int foregrounds, bool monochrome) {
    CellStyle s;
    s.blink = attribute & 0x80;
    uint8_t colors = attribute;
    if (monochrome) colors = monochrome_as_color(attribute, s.underline);
    const int fg = colors & 0x0F;
    s.background = curses_color[(colors >> 4) & 0x07];
    s.foreground = curses_color[fg & 0x07];
    if (fg >= 8) {
        if (foregrounds >= 16)
            s.foreground = static_cast<short>(s.foreground + 8);
        else
            s.bold = true;
    }
    if (s.foreground == s.background && !s.bold) {
        s.hidden = true;
        s.foreground = s.background == grey ? black : grey;
    }
    return s;
}

}  // namespace posix
