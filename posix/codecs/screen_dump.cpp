/*
 * Reads a screen whose cells are pairs of bytes, character then attribute, in two passes over the
 * same grid: glyphs first, attributes second, the cursor last.
 */
#include "posix/codecs/screen_dump.h"

#include "posix/codecs/cp437.h"

namespace posix {

using pc::backend::ScreenView;

std::string screen_dump(const ScreenView& screen) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int row = 0; row < ScreenView::rows; ++row) {
        for (int col = 0; col < ScreenView::columns; ++col)
            append_utf8(out, cp437_glyph(screen.cells[(row * ScreenView::columns + col) * 2]));
        out += '\n';
    }
    for (int row = 0; row < ScreenView::rows; ++row) {
        for (int col = 0; col < ScreenView::columns; ++col) {
            // Row 1, column 2 is cell 82 at 80 columns, so its attribute is byte 165; 0x1F prints
            // as "1F".
            const uint8_t attribute = screen.cells[(row * ScreenView::columns + col) * 2 + 1];
            out += hex[attribute >> 4];
            out += hex[attribute & 0x0F];
        }
        out += '\n';
    }
    out += "cursor " + std::to_string(screen.cursor_col + 1) + " " + std::to_string(screen.cursor_row + 1) + "\n";
    return out;
}

}  // namespace posix
