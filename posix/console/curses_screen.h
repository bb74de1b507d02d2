#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "pc/backend/console.h"

struct screen;

namespace posix {

// One curses screen that shows the machine's text screen and reads its keys. Every cell is
// drawn as its code page 437 glyph, never as the byte itself, so nothing the programs show
// can reach the terminal as a control sequence; only cells that changed since the last
// present are sent. Several may live in one process (the sysop's terminal and a
// pseudo-terminal's): each makes itself curses' current screen before it draws or reads.
class CursesScreen {
public:
    CursesScreen() = default;
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;
    ~CursesScreen() { close(); }

    // The glyphs are wide characters, so the locale must encode them as UTF-8: false, with a
    // one-line message naming KAVRO_CONSOLE, when it does not.
    static bool use_utf8_locale(std::string& error);

    // Starts curses for the terminal `type`, writing to `output` and reading keys from
    // `input`: raw keys, no echo, the full screen. `fixed_size`: the terminal's size cannot
    // be asked (output that is not the terminal itself), so the screen is 80 x 25 whatever
    // curses thinks. `monochrome`: the machine's adapter is monochrome, so its attributes are
    // shown as bright, reverse and underline. False when curses cannot use the terminal.
    bool open(FILE* output, FILE* input, const std::string& type, bool fixed_size, bool monochrome);
    // Ends curses on the terminal (its own end sequences go to the output).
    void close();
    bool is_open() const { return curses != nullptr; }

    void present(const pc::backend::ScreenView& view);
    // The next present clears the terminal and draws every cell.
    void redraw_all();
    // Every key the input has now (at most a few thousand: a paste beyond waits for the next).
    void read_keys(std::deque<uint16_t>& keys);
    void beep() { beep_wanted = true; }

private:
    void draw_cell(int row, int col, uint8_t character, uint8_t attribute);
    void make_current() const;

    static constexpr size_t cell_bytes = pc::backend::ScreenView::rows * pc::backend::ScreenView::columns * 2;
    struct screen* curses = nullptr;
    bool fixed = false;
    std::array<uint8_t, cell_bytes> shadow{};
    bool shadow_valid = false;
    int shown_cursor_row = -1, shown_cursor_col = -1;
    int shown_cursor_visibility = -1;
    bool monochrome = false;
    bool beep_wanted = false;
    int foregrounds = 8;
    bool color = false;
    bool pairs_from_one = true;
};

}  // namespace posix
