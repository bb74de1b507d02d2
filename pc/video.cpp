/*
 * Serves text-mode video requests that arrive in registers through int 10h, and equipment queries
 * through int 11h. The int 10h handler dispatches on AH and edits the character and attribute
 * bytes in video memory directly, while mode, cursor position and cursor shape live in one
 * file-wide state beside that memory. The console reads both through screen_view, so moving the
 * cursor needs no drawing here. The configured adapter decides the text segment, the start-up mode
 * and the cursor shape, so the configuration has to be settled before installation.
 */
#include "pc/video.h"

#include <cstring>

#include "pc/installed_backends.h"
#include "pc/interrupts.h"
#include "pc/memory.h"

namespace pc {
namespace {

using backend::VideoAdapter;

constexpr uint8_t blank_attribute = 0x07;

// Each path that sets the cursor keeps it inside the screen, because cell() is indexed with it
// unchecked.
struct VideoState {
    uint8_t mode = 3;
    uint8_t cursor_col = 0, cursor_row = 0;
    uint8_t cursor_start = 6, cursor_end = 7;
};
VideoState state;

bool is_mono(VideoAdapter a) { return a == VideoAdapter::mda || a == VideoAdapter::vga_mono; }
bool has_ega(VideoAdapter a) { return a == VideoAdapter::vga_color || a == VideoAdapter::vga_mono; }
uint8_t default_mode() { return is_mono(config().video) ? 7 : 3; }

// Row 1, column 2 is cell 82, so its character is at byte 164 and its attribute at 165. The caller
// keeps row and column in range.
uint8_t* cell(int row, int col) { return text_cells() + (row * screen_columns + col) * 2; }

// Both corners are inclusive.
void fill_cells(int top, int left, int bottom, int right, uint8_t attribute) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            cell(r, c)[0] = ' ';
            cell(r, c)[1] = attribute;
        }
}

void clear_screen() { fill_cells(0, 0, screen_rows - 1, screen_columns - 1, blank_attribute); }

void scroll(int lines, bool up, int top, int left, int bottom, int right, uint8_t attribute) {
    // Only the far corner is clamped; a top or left edge beyond it leaves an empty window, which
    // the next check drops.
    if (bottom >= screen_rows) bottom = screen_rows - 1;
    if (right >= screen_columns) right = screen_columns - 1;
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    // Zero lines means clear the window, and so does a count that would push every row out. Below
    // this point at least one row is copied and at least one blanked.
    if (lines == 0 || lines >= height) {
        fill_cells(top, left, bottom, right, attribute);
        return;
    }
    const size_t width_bytes = static_cast<size_t>(right - left + 1) * 2;
    if (up) {
        // Going from the top down reads each row before it is overwritten. Rows 5 to 10 scrolled
        // up by 2 put rows 7 to 10 on 5 to 8, then blank 9 and 10.
        for (int r = top; r + lines <= bottom; ++r) std::memmove(cell(r, left), cell(r + lines, left), width_bytes);
        fill_cells(bottom - lines + 1, left, bottom, right, attribute);
    } else {
        // The order is reversed for the same reason: from the top down, the first rows would
        // overwrite ones still to be copied.
        for (int r = bottom; r - lines >= top; --r) std::memmove(cell(r, left), cell(r - lines, left), width_bytes);
        fill_cells(top, left, top + lines - 1, right, attribute);
    }
}

void teletype(uint8_t ch) {
    switch (ch) {
        case 7:
            if (backend::Console* c = console()) c->beep();
            return;
        case 8:
            // Backspace only moves the cursor: it erases nothing and stops at column 0.
            if (state.cursor_col > 0) --state.cursor_col;
            return;
        // Line feed keeps the column, but it leaves the switch by break so that the scroll check
        // below still runs.
        case 10: ++state.cursor_row; break;
        case 13: state.cursor_col = 0; return;
        default:
            // Only the character is written; the cell keeps the attribute it had.
            cell(state.cursor_row, state.cursor_col)[0] = ch;
            if (++state.cursor_col >= screen_columns) {
                state.cursor_col = 0;
                ++state.cursor_row;
            }
    }
    if (state.cursor_row >= screen_rows) {
        // The new bottom line takes the attribute of the old bottom line's first cell, read before
        // the scroll moves anything.
        scroll(1, true, 0, 0, screen_rows - 1, screen_columns - 1, cell(screen_rows - 1, 0)[1]);
        state.cursor_row = screen_rows - 1;
    }
}

void video_bios(Registers& r) {
    const VideoAdapter adapter = config().video;
    switch (r.ax.hi()) {
        case 0x00:  // set video mode
            state.mode = r.ax.lo() & 0x7F;
            state.cursor_col = state.cursor_row = 0;
            // Bit 7 of AL asks to keep the screen contents: AL=83h sets mode 3 and homes the
            // cursor without clearing.
            if (!(r.ax.lo() & 0x80)) clear_screen();
            break;
        case 0x01:  // set cursor shape
            state.cursor_start = r.cx.hi();
            state.cursor_end = r.cx.lo();
            break;
        case 0x02:  // set cursor position (page 0 only)
            state.cursor_row = r.dx.hi() < screen_rows ? r.dx.hi() : screen_rows - 1;
            state.cursor_col = r.dx.lo() < screen_columns ? r.dx.lo() : screen_columns - 1;
            break;
        case 0x03:  // get cursor position and shape
            r.dx.set_hi(state.cursor_row);
            r.dx.set_lo(state.cursor_col);
            r.cx.set_hi(state.cursor_start);
            r.cx.set_lo(state.cursor_end);
            break;
        case 0x06:
        case 0x07:  // scroll a window up or down
            scroll(r.ax.lo(), r.ax.hi() == 0x06, r.cx.hi(), r.cx.lo(), r.dx.hi(), r.dx.lo(), r.bx.hi());
            break;
        case 0x08:  // read character and attribute at the cursor
            r.ax.set_lo(cell(state.cursor_row, state.cursor_col)[0]);
            r.ax.set_hi(cell(state.cursor_row, state.cursor_col)[1]);
            break;
        case 0x09: {  // write character and attribute CX times, cursor unmoved
            int at = state.cursor_row * screen_columns + state.cursor_col;
            // The run continues across row ends but stops at the last cell, so a large CX cannot
            // write past the screen.
            for (uint16_t i = 0; i < r.cx.w && at < screen_rows * screen_columns; ++i, ++at) {
                text_cells()[at * 2] = r.ax.lo();
                text_cells()[at * 2 + 1] = r.bx.lo();
            }
            break;
        }
        case 0x0E:  // teletype output
            teletype(r.ax.lo());
            break;
        case 0x0F:  // get video mode
            r.ax.set_lo(state.mode);
            r.ax.set_hi(screen_columns);
            r.bx.set_hi(0);
            break;
        case 0x11:  // character generator: AL=30h reports the current font
            // Other adapters get their registers back unchanged.
            if (has_ega(adapter) && r.ax.lo() == 0x30) {
                r.cx.w = config().font_height;
                r.dx.set_lo(screen_rows - 1);
            }
            break;
        case 0x12:  // alternate select: BL=10h reports the EGA configuration
            if (has_ega(adapter) && r.bx.lo() == 0x10) {
                r.bx.set_hi(is_mono(adapter) ? 1 : 0);
                r.bx.set_lo(3);  // 256 KB
                r.cx.w = 0x0009;
            }
            break;
        default: break;
    }
}

void equipment(Registers& r) {
    constexpr uint16_t one_floppy = 0x0001, four_serial_ports = 0x0800;
    const uint16_t video_bits = is_mono(config().video) ? 0x0030 : 0x0020;  // 80x25 mono / colour
    // A colour adapter gives 0821h, a monochrome one 0831h.
    r.ax.w = one_floppy | four_serial_ports | video_bits;
}

}  // namespace

uint8_t* text_cells() { return memory_at(is_mono(config().video) ? 0xB000 : 0xB800, 0); }

backend::ScreenView screen_view() {
    backend::ScreenView view;
    view.cells = text_cells();
    view.cursor_col = state.cursor_col;
    view.cursor_row = state.cursor_row;
    // Bit 5 of the start line hides the cursor, so a program hides it through the set-shape call.
    view.cursor_visible = !(state.cursor_start & 0x20);
    return view;
}

void install_video_bios() {
    // A fresh state drops whatever mode and cursor an earlier run left.
    state = VideoState{};
    state.mode = default_mode();
    if (config().video == VideoAdapter::mda) {
        state.cursor_start = 11;
        state.cursor_end = 12;
    }
    clear_screen();
    set_vector(0x10, video_bios);
    set_vector(0x11, equipment);
}

}  // namespace pc
