#include "posix/console/curses_screen.h"

#include <langinfo.h>
#include <chrono>
#include <clocale>

#include <curses.h>

#include "posix/codecs/cell_style.h"
#include "posix/codecs/cp437.h"
#include "posix/codecs/key_tables.h"
#include "posix/console/curses_keys.h"

namespace posix {
namespace {

using pc::backend::ScreenView;

// The most keys one read takes: a paste beyond it waits for the next.
constexpr int keys_per_read = 4096;

constexpr int status_row = ScreenView::rows - 1;
// Long enough to read, short enough that the status row is soon back.
constexpr auto size_note_time = std::chrono::seconds(3);
// Black on light grey, which a terminal without colours shows in reverse.
constexpr uint8_t size_note_attribute = 0x70;

size_t cell_at(int row, int col) { return static_cast<size_t>(row * ScreenView::columns + col) * 2; }

void define_fallback_keys() {
    for (const KeySequence& k : fallback_key_sequences()) {
        const std::string sequence(k.sequence);
        if (key_defined(sequence.c_str()) == 0) define_key(sequence.c_str(), k.curses_key);
    }
}

}  // namespace

// With no locale set the terminal is taken to be UTF-8, as nearly every terminal now is; a
// locale of another character set says the terminal is not, and then glyphs could turn into
// its control codes.
bool CursesScreen::use_utf8_locale(std::string& error) {
    std::setlocale(LC_CTYPE, "");
    const std::string charset = nl_langinfo(CODESET);
    if (charset == "UTF-8") return true;
    if (charset == "ANSI_X3.4-1968" && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) return true;
    error =
        "KAVRO_CONSOLE: the locale's character set " + charset + " cannot show the screen's glyphs; use a UTF-8 locale";
    return false;
}

void CursesScreen::make_current() const { set_term(curses); }

bool CursesScreen::open(FILE* output, FILE* input, const std::string& type, bool fixed_size, bool monochrome_adapter) {
    close();
    curses = newterm(type.c_str(), output, input);
    if (curses == nullptr) return false;
    make_current();
    fixed = fixed_size;
    monochrome = monochrome_adapter;
    if (fixed) resize_term(ScreenView::rows, ScreenView::columns);

    // Keys as typed: Ctrl-C, Ctrl-S and Ctrl-Z reach the program as bytes 3, 19 and 26;
    // Enter is CR.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);  // the waiter's poll did the waiting
    scrollok(stdscr, FALSE);
    set_escdelay(25);
    define_fallback_keys();

    color = false;
    if (has_colors() && start_color() == OK && COLORS >= 8) {
        foregrounds = COLORS >= 16 && COLOR_PAIRS > 8 * 16 ? 16 : 8;
        // Pair 0 is the terminal's own colors; it is needed only when there are no more
        // than 64 pairs, and then stands for black on black, which is never drawn.
        pairs_from_one = COLOR_PAIRS > 8 * foregrounds;
        color = COLOR_PAIRS >= 8 * foregrounds;
        for (short bg = 0; color && bg < 8; ++bg)
            for (short fg = 0; fg < foregrounds; ++fg) {
                const int pair = bg * foregrounds + fg + (pairs_from_one ? 1 : 0);
                if (pair > 0) init_pair(static_cast<short>(pair), fg, bg);
            }
    }
    shadow_valid = false;
    shown_cursor_row = shown_cursor_col = shown_cursor_visibility = -1;
    beep_wanted = false;
    note_size_if_cut();
    return true;
}

void CursesScreen::close() {
    if (curses == nullptr) return;
    make_current();
    if (!suspended) endwin();
    delscreen(curses);
    curses = nullptr;
    suspended = false;
}

void CursesScreen::suspend() {
    if (!is_open()) return;
    make_current();
    endwin();
    suspended = true;
}

void CursesScreen::resume() {
    if (!is_suspended()) return;
    suspended = false;
    make_current();
    // The terminal may be another by now: it is told again how to send its keys.
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    redraw_all();
}

void CursesScreen::redraw_all() {
    if (!is_open()) return;
    make_current();
    shadow_valid = false;
    shown_cursor_row = shown_cursor_col = shown_cursor_visibility = -1;
    clearok(curscr, TRUE);
    note_size_if_cut();
}

void CursesScreen::draw_cell(int row, int col, uint8_t character, uint8_t attribute) {
    const CellStyle style = cell_style(attribute, foregrounds, monochrome || !color);
    attr_t attributes = A_NORMAL;
    if (style.bold) attributes |= A_BOLD;
    if (style.blink) attributes |= A_BLINK;
    if (style.underline) attributes |= A_UNDERLINE;
    short pair = 0;
    if (color)
        pair = static_cast<short>(style.background * foregrounds + style.foreground + (pairs_from_one ? 1 : 0));
    else if (style.background != COLOR_BLACK)
        attributes |= A_REVERSE;
    const wchar_t text[2] = {style.hidden ? L' ' : static_cast<wchar_t>(cp437_glyph(character)), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attributes, pair, nullptr);
    // Placed without moving the cursor, wrapping or scrolling, so even the last cell of a
    // terminal of exactly 80 x 25 is drawn.
    mvadd_wchnstr(row, col, &cell, 1);
}

ScreenFit CursesScreen::terminal_fit() const { return ScreenFit{LINES, COLS}; }

bool CursesScreen::draw_from_shadow(const ScreenFit& fit, int row, int col) {
    const int terminal_row = fit.terminal_row(row);
    if (terminal_row < 0 || col >= fit.columns_shown() || (row == status_row && note != SizeNote::none)) return false;
    draw_cell(terminal_row, col, shadow[cell_at(row, col)], shadow[cell_at(row, col) + 1]);
    return true;
}

void CursesScreen::note_size_if_cut() { note = terminal_fit().whole() ? SizeNote::none : SizeNote::due; }

void CursesScreen::draw_size_note(const ScreenFit& fit) {
    const std::string text = size_note(fit);
    for (int col = 0; col < fit.columns_shown(); ++col) {
        const auto at = static_cast<size_t>(col);
        draw_cell(fit.terminal_row(status_row), col, at < text.size() ? static_cast<uint8_t>(text[at]) : ' ',
                  size_note_attribute);
    }
    note = SizeNote::shown;
    note_until = std::chrono::steady_clock::now() + size_note_time;
}

bool CursesScreen::end_size_note_if_due(const ScreenFit& fit) {
    if (note != SizeNote::shown || std::chrono::steady_clock::now() < note_until) return false;
    note = SizeNote::none;
    for (int col = 0; col < ScreenView::columns; ++col) draw_from_shadow(fit, status_row, col);
    return true;
}

void CursesScreen::end_size_note_when_due() {
    if (!is_open()) return;
    make_current();
    const ScreenFit fit = terminal_fit();
    if (!end_size_note_if_due(fit)) return;
    place_cursor(fit);
    wrefresh(stdscr);
}

int CursesScreen::size_note_left_ms() const {
    if (note != SizeNote::shown) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(note_until - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void CursesScreen::place_cursor(const ScreenFit& fit) {
    const int row = fit.terminal_row(shown_cursor_row);
    if (row >= 0 && shown_cursor_col >= 0 && shown_cursor_col < fit.columns_shown())
        wmove(stdscr, row, shown_cursor_col);
}

void CursesScreen::present(const ScreenView& view) {
    if (!is_open() || view.cells == nullptr) return;
    make_current();
    const ScreenFit fit = terminal_fit();
    bool drawn = end_size_note_if_due(fit);
    for (int row = 0; row < ScreenView::rows; ++row)
        for (int col = 0; col < ScreenView::columns; ++col) {
            const size_t at = cell_at(row, col);
            if (shadow_valid && shadow[at] == view.cells[at] && shadow[at + 1] == view.cells[at + 1]) continue;
            shadow[at] = view.cells[at];
            shadow[at + 1] = view.cells[at + 1];
            drawn = draw_from_shadow(fit, row, col) || drawn;
        }
    shadow_valid = true;
    if (note == SizeNote::due) {
        draw_size_note(fit);
        drawn = true;
    }
    const int cursor_row = fit.terminal_row(view.cursor_row);
    const bool cursor_in_view = cursor_row >= 0 && view.cursor_col >= 0 && view.cursor_col < fit.columns_shown();
    const int visibility = view.cursor_visible && cursor_in_view ? 1 : 0;
    if (visibility != shown_cursor_visibility) {
        curs_set(visibility);
        shown_cursor_visibility = visibility;
    }
    const bool moved = view.cursor_row != shown_cursor_row || view.cursor_col != shown_cursor_col;
    if (cursor_in_view && (drawn || moved)) {
        shown_cursor_row = view.cursor_row;
        shown_cursor_col = view.cursor_col;
        place_cursor(fit);
    }
    if (drawn || moved) wrefresh(stdscr);
    if (beep_wanted) {
        beep_wanted = false;
        ::beep();
    }
}

void CursesScreen::read_keys(std::deque<uint16_t>& keys) {
    if (!is_open()) return;
    make_current();
    wint_t input = 0;
    for (int n = 0; n < keys_per_read; ++n) {
        const int kind = wget_wch(stdscr, &input);
        if (kind == ERR) break;
        uint16_t key_word = 0;
        if (kind == KEY_CODE_YES) {
            if (input == KEY_RESIZE) {
                // A size curses cannot ask is the machine's whatever it guessed on the signal.
                if (fixed) resize_term(ScreenView::rows, ScreenView::columns);
                redraw_all();
            } else if (key_word_for_curses_key(static_cast<int>(input), key_word)) {
                keys.push_back(key_word);
            }
        } else if (key_word_for_character(static_cast<char32_t>(input), key_word)) {
            keys.push_back(key_word);
        }
    }
}

}  // namespace posix
