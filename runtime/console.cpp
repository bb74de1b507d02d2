#include "runtime/console.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "pc/host.h"
#include "pc/interrupts.h"
#include "pc/video.h"

namespace rt {
namespace {

// Window and cursor, 0-based absolute.
int win_left = 0, win_top = 0, win_right = pc::screen_columns - 1, win_bottom = pc::screen_rows - 1;
// Kept absolute; the public functions convert to and from 1-based positions inside the window.
int cur_col = 0, cur_row = 0;
uint8_t attribute = 0x07;
// Set between the two reads of an extended key, while its scan code waits to be fetched.
bool scan_code_pending = false;
char pending_scan_code = 0;

void sync_bios_cursor() {
    pc::Registers r;
    r.ax.set_hi(0x02);
    r.dx.set_hi(static_cast<uint8_t>(cur_row));
    r.dx.set_lo(static_cast<uint8_t>(cur_col));
    pc::intr(0x10, r);
}

void read_bios_cursor() {
    pc::Registers r;
    r.ax.set_hi(0x03);
    pc::intr(0x10, r);
    cur_row = r.dx.hi();
    cur_col = r.dx.lo();
}

// Rows are absolute and `bottom` is included. As with BIOS function 06h, 0 lines blanks the whole
// area.
void scroll_window_up(int lines, int top, int bottom) {
    if (direct_video) {
        uint8_t* cells = pc::text_cells();
        const auto at = [&](int row, int col) { return cells + (row * pc::screen_columns + col) * 2; };
        const size_t width = static_cast<size_t>(win_right - win_left + 1) * 2;
        // The number of rows that survive: for rows 0 to 24 and 1 line it is 24, so rows 1-24 move
        // to 0-23 and row 24 is blanked. With 0 lines, or more than fit, nothing is kept.
        const int kept = lines > 0 && lines <= bottom - top ? bottom - top + 1 - lines : 0;
        if (kept > 0 && width == pc::screen_columns * 2u) {
            // Whole rows lie back to back: one move scrolls them all.
            std::memmove(at(top, 0), at(top + lines, 0), static_cast<size_t>(kept) * width);
        } else {
            // Top to bottom, since each row is copied from one further down that must not have
            // been overwritten yet.
            for (int row = top; row < top + kept; ++row)
                std::memmove(at(row, win_left), at(row + lines, win_left), width);
        }
        for (int row = top + kept; row <= bottom; ++row) {
            uint8_t* cell = at(row, win_left);
            for (uint8_t* end = cell + width; cell < end; cell += 2) {
                cell[0] = ' ';
                cell[1] = attribute;
            }
        }
        return;
    }
    pc::Registers r;
    r.ax.set_hi(0x06);
    r.ax.set_lo(static_cast<uint8_t>(lines));
    r.bx.set_hi(attribute);
    r.cx.set_hi(static_cast<uint8_t>(top));
    r.cx.set_lo(static_cast<uint8_t>(win_left));
    r.dx.set_hi(static_cast<uint8_t>(bottom));
    r.dx.set_lo(static_cast<uint8_t>(win_right));
    pc::intr(0x10, r);
}

// Video memory does not move while a text is written; it is looked up once per text.
uint8_t* video = nullptr;

// While a text of many lines is written into a window of whole rows, its rows form a ring:
// a scroll turns the ring by one row and clears the row that comes up at the bottom, and
// the ring is turned back into place once, at the end of the text, instead of the window
// being moved for every line. `ring_turn` is how far it is turned; -1: no ring.
int ring_turn = -1;

int ring_height() { return win_bottom - win_top + 1; }

// Where a row of the window is in video memory.
int physical_row(int row) {
    if (ring_turn < 0 || row < win_top || row > win_bottom) return row;
    return win_top + (row - win_top + ring_turn) % ring_height();
}

uint8_t* cell_at(int row, int col) { return video + (physical_row(row) * pc::screen_columns + col) * 2; }

void begin_ring() {
    if (direct_video && win_left == 0 && win_right == pc::screen_columns - 1) ring_turn = 0;
}

void end_ring() {
    if (ring_turn > 0) {
        uint8_t* first = video + win_top * pc::screen_columns * 2;
        const size_t row_bytes = pc::screen_columns * 2;
        std::rotate(first, first + static_cast<size_t>(ring_turn) * row_bytes,
                    first + static_cast<size_t>(ring_height()) * row_bytes);
    }
    ring_turn = -1;
}

void ring_scroll() {
    ring_turn = (ring_turn + 1) % ring_height();
    uint8_t* cell = cell_at(win_bottom, 0);
    for (uint8_t* end = cell + pc::screen_columns * 2; cell < end; cell += 2) {
        cell[0] = ' ';
        cell[1] = attribute;
    }
}

void put_cell(uint8_t ch) {
    if (direct_video) {
        uint8_t* c = cell_at(cur_row, cur_col);
        c[0] = ch;
        c[1] = attribute;
        return;
    }
    sync_bios_cursor();
    pc::Registers r;
    r.ax.set_hi(0x09);
    r.ax.set_lo(ch);
    r.bx.set_lo(attribute);
    r.cx.w = 1;
    pc::intr(0x10, r);
}

void line_feed() {
    if (cur_row < win_bottom)
        ++cur_row;
    else if (ring_turn >= 0)
        ring_scroll();
    else
        scroll_window_up(1, win_top, win_bottom);
}

void write_byte(uint8_t ch) {
    switch (ch) {
        case 7: pc::console_beep(); break;
        case 8:
            if (cur_col > win_left) --cur_col;
            break;
        case 10: line_feed(); break;
        case 13: cur_col = win_left; break;
        default:
            put_cell(ch);
            if (++cur_col > win_right) {
                cur_col = win_left;
                line_feed();
            }
    }
}

// Must list the same codes as the cases in write_byte(), or the direct path would draw a control
// code as a character.
bool plain(uint8_t ch) { return ch != 7 && ch != 8 && ch != 10 && ch != 13; }

// Without the cursor's BIOS copy, which a caller brings up to date once per text. A run of
// plain characters goes straight into video memory as far as the window's edge.
void write_bytes(std::string_view text) {
    video = pc::text_cells();
    begin_ring();
    size_t i = 0;
    while (i < text.size()) {
        if (!direct_video || !plain(static_cast<uint8_t>(text[i]))) {
            write_byte(static_cast<uint8_t>(text[i++]));
            continue;
        }
        uint8_t* cell = cell_at(cur_row, cur_col);
        for (; i < text.size() && cur_col <= win_right && plain(static_cast<uint8_t>(text[i])); ++i, ++cur_col) {
            cell[0] = static_cast<uint8_t>(text[i]);
            cell[1] = attribute;
            cell += 2;
        }
        if (cur_col > win_right) {
            cur_col = win_left;
            line_feed();
        }
    }
    end_ring();
}

// What console_write was given while the output is held, not drawn yet.
std::string held;
bool holding = false;

// Draws what is held: before anything else looks at or changes the screen, the window, the
// cursor or the attribute, and when it has grown to a few screens' worth.
void settle() {
    if (held.empty()) return;
    write_bytes(held);
    held.clear();
    sync_bios_cursor();
}

constexpr size_t held_limit = 4096;

}  // namespace

bool direct_video = true;

void console_start() {
    held.clear();
    holding = false;
    win_left = 0;
    win_top = 0;
    win_right = pc::screen_columns - 1;
    win_bottom = pc::screen_rows - 1;
    attribute = 0x07;
    scan_code_pending = false;
    direct_video = true;
    read_bios_cursor();
}

void window(int left, int top, int right, int bottom) {
    settle();
    if (left < 1 || top < 1 || right > pc::screen_columns || bottom > pc::screen_rows || left > right || top > bottom)
        return;
    win_left = left - 1;
    win_top = top - 1;
    win_right = right - 1;
    win_bottom = bottom - 1;
    cur_col = win_left;
    cur_row = win_top;
    sync_bios_cursor();
}

int window_left() { return win_left + 1; }
int window_top() { return win_top + 1; }
int window_right() { return win_right + 1; }
int window_bottom() { return win_bottom + 1; }

int where_x() {
    settle();
    return cur_col - win_left + 1;
}
int where_y() {
    settle();
    return cur_row - win_top + 1;
}

void goto_xy(int x, int y) {
    settle();
    const int col = win_left + x - 1, row = win_top + y - 1;
    if (x < 1 || y < 1 || col > win_right || row > win_bottom) return;
    cur_col = col;
    cur_row = row;
    sync_bios_cursor();
}

uint8_t text_attr() { return attribute; }
void set_text_attr(uint8_t a) {
    settle();
    attribute = a;
}

void text_color(int color) {
    settle();
    attribute = static_cast<uint8_t>((attribute & 0x70) | (color & 0x0F) | (color > 0x0F ? 0x80 : 0));
}

void text_background(int color) {
    settle();
    attribute = static_cast<uint8_t>((attribute & 0x8F) | ((color & 0x07) << 4));
}

void clear_screen() {
    settle();
    scroll_window_up(0, win_top, win_bottom);
    cur_col = win_left;
    cur_row = win_top;
    sync_bios_cursor();
}

void clear_eol() {
    settle();
    const int saved_col = cur_col;
    for (; cur_col <= win_right; ++cur_col) {
        if (direct_video) {
            uint8_t* c = pc::text_cells() + (cur_row * pc::screen_columns + cur_col) * 2;
            c[0] = ' ';
            c[1] = attribute;
        } else {
            put_cell(' ');
        }
    }
    cur_col = saved_col;
    sync_bios_cursor();
}

void console_write(std::string_view text) {
    if (holding) {
        held += text;
        if (held.size() >= held_limit) settle();
        return;
    }
    write_bytes(text);
    sync_bios_cursor();
}

void console_write_line(std::string_view text) {
    if (holding) {
        held += text;
        held += "\r\n";
        if (held.size() >= held_limit) settle();
        return;
    }
    write_bytes(text);
    write_bytes("\r\n");
    sync_bios_cursor();
}

HeldConsoleOutput::HeldConsoleOutput() {
    held.reserve(held_limit + 256);
    holding = true;
}

HeldConsoleOutput::~HeldConsoleOutput() {
    holding = false;
    settle();
}

bool key_pressed() {
    settle();
    if (scan_code_pending) return true;
    pc::Registers r;
    r.ax.set_hi(0x01);
    pc::intr(0x16, r);
    return !(r.flags & pc::flag_zero);
}

char read_key() {
    settle();
    if (scan_code_pending) {
        scan_code_pending = false;
        return pending_scan_code;
    }
    pc::Registers r;
    r.ax.set_hi(0x00);
    pc::intr(0x16, r);
    if (r.ax.lo() == 0) {
        scan_code_pending = true;
        pending_scan_code = static_cast<char>(r.ax.hi());
    }
    return static_cast<char>(r.ax.lo());
}

void console_read_line(Text& line, size_t max_length) {
    settle();
    line = "";
    for (;;) {
        const char key = read_key();
        if (key == 0) {
            read_key();  // extended keys have no place in a line
            continue;
        }
        if (key == '\r') break;
        if (key == '\b') {
            if (!line.empty()) {
                line.remove_last();
                console_write("\b \b");
            }
            continue;
        }
        if (line.size() < max_length && static_cast<uint8_t>(key) >= 32) {
            line.append(key);
            console_write(std::string_view(&key, 1));
        }
    }
    console_write("\r\n");
}

}  // namespace rt
