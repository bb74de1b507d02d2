#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "pc/backend/console.h"
#include "posix/codecs/screen_fit.h"

struct screen;

namespace posix {

// One curses screen that shows the machine's text screen and reads its keys. Every cell is
// drawn as its code page 437 glyph, never as the byte itself, so nothing the programs show
// can reach the terminal as a control sequence; only cells that changed since the last
// present are sent. Several may live in one process (the sysop's terminal and a
// pseudo-terminal's): each makes itself curses' current screen before it draws or reads.
// A terminal too small for the whole screen shows what ScreenFit keeps of it, and in the
// status row's place, for a few seconds after the start or a resize, what size it needs.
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
    // Ends curses on the terminal (its own end sequences go to the output). Curses frees
    // the windows of every screen when it deletes one, so only the end of the program closes
    // a screen while another is open; one that comes and goes beside others is suspended.
    void close();
    bool is_open() const { return curses != nullptr && !suspended; }
    // Leaves curses mode on the terminal (its end sequences go to the output), keeping the
    // screen for resume().
    void suspend();
    bool is_suspended() const { return curses != nullptr && suspended; }
    // Curses mode again; the next present draws every cell.
    void resume();

    void present(const pc::backend::ScreenView& view);
    // The next present clears the terminal and draws every cell.
    void redraw_all();
    // Every key the input has now (at most a few thousand: a paste beyond waits for the next).
    void read_keys(std::deque<uint16_t>& keys);
    void beep() { beep_wanted = true; }
    // Once the size note's time is over, the status row is drawn in its place again.
    void end_size_note_when_due();
    // How long the size note has left on the terminal, for the wait to end then; -1: none
    // is shown.
    int size_note_left_ms() const;

private:
    enum class SizeNote { none, due, shown };  // due: drawn at the next present

    void draw_cell(int row, int col, uint8_t character, uint8_t attribute);
    // The shadow's cell where the terminal shows it; false when it is left out or under the
    // size note.
    bool draw_from_shadow(const ScreenFit& fit, int row, int col);
    void draw_size_note(const ScreenFit& fit);
    // A terminal too small for the whole screen says so from now on, for a while.
    void note_size_if_cut();
    // Whether the size note ended now: the status row is then drawn from the shadow.
    bool end_size_note_if_due(const ScreenFit& fit);
    // The terminal's cursor where the screen's is, when it is shown there.
    void place_cursor(const ScreenFit& fit);
    ScreenFit terminal_fit() const;
    void make_current() const;

    static constexpr size_t cell_bytes = pc::backend::ScreenView::rows * pc::backend::ScreenView::columns * 2;
    struct screen* curses = nullptr;
    bool suspended = false;
    bool fixed = false;
    std::array<uint8_t, cell_bytes> shadow{};
    bool shadow_valid = false;
    int shown_cursor_row = -1, shown_cursor_col = -1;
    int shown_cursor_visibility = -1;
    bool monochrome = false;
    bool beep_wanted = false;
    SizeNote note = SizeNote::none;
    std::chrono::steady_clock::time_point note_until{};  // while shown
    int foregrounds = 8;
    bool color = false;
    bool pairs_from_one = true;
};

}  // namespace posix
