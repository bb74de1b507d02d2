#include "posix/console/terminal_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <curses.h>

#include "posix/codecs/cell_style.h"
#include "posix/codecs/cp437.h"
#include "posix/codecs/key_tables.h"
#include "posix/console/curses_keys.h"

namespace posix {
namespace {

using pc::backend::ScreenView;

SCREEN* screen = nullptr;
FILE* terminal_file = nullptr;

// What gives the terminal back after a fatal signal or an exit that skipped close(),
// prepared in advance: a signal handler may only write and set the terminal's modes.
int restore_fd = -1;
termios saved_modes{};
char restore_sequence[256];
size_t restore_length = 0;
volatile sig_atomic_t terminal_held = 0;

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction previous_actions[std::size(fatal_signals)];
bool handlers_installed = false;
bool exit_hook_registered = false;

// The most keys one wait takes from the terminal: a paste beyond it waits for the next.
constexpr int keys_per_gather = 4096;

void give_back_terminal() {
    if (!terminal_held) return;
    terminal_held = 0;
    if (restore_length > 0) {
        const ssize_t written = write(restore_fd, restore_sequence, restore_length);
        static_cast<void>(written);  // a terminal that takes no output cannot be helped
    }
    tcsetattr(restore_fd, TCSANOW, &saved_modes);
}

void on_fatal_signal(int signal_number) {
    give_back_terminal();
    // The handler was reset to the default on entry; the raised signal is delivered on
    // return and ends the process as it would have without us.
    raise(signal_number);
}

void install_signal_handlers() {
    for (size_t i = 0; i < std::size(fatal_signals); ++i) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(fatal_signals[i], nullptr, &previous_actions[i]);
        // A handler someone else installed keeps its signal.
        if (previous_actions[i].sa_handler == SIG_DFL) sigaction(fatal_signals[i], &action, nullptr);
    }
    handlers_installed = true;
}

void remove_signal_handlers() {
    if (!handlers_installed) return;
    for (size_t i = 0; i < std::size(fatal_signals); ++i) {
        struct sigaction current {};
        sigaction(fatal_signals[i], nullptr, &current);
        if (current.sa_handler == on_fatal_signal) sigaction(fatal_signals[i], &previous_actions[i], nullptr);
    }
    handlers_installed = false;
}

// Appends a terminfo string without its padding ("$<5>"), which only tputs understands.
void add_restore_capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
    for (const char* p = value; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        if (restore_length < sizeof restore_sequence) restore_sequence[restore_length++] = *p;
    }
}

void prepare_restore(int fd) {
    restore_fd = fd;
    restore_length = 0;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) add_restore_capability(name);
}

// The glyphs are wide characters, so the locale must encode them as UTF-8. With no locale
// set the terminal is taken to be UTF-8, as nearly every terminal now is; a locale of
// another character set says the terminal is not, and then glyphs could turn into its
// control codes.
bool use_utf8_locale(std::string& charset) {
    std::setlocale(LC_CTYPE, "");
    charset = nl_langinfo(CODESET);
    if (charset == "UTF-8") return true;
    if (charset != "ANSI_X3.4-1968") return false;
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

void define_fallback_keys() {
    for (const KeySequence& k : fallback_key_sequences()) {
        const std::string sequence(k.sequence);
        if (key_defined(sequence.c_str()) == 0) define_key(sequence.c_str(), k.curses_key);
    }
}

}  // namespace

TerminalConsole::~TerminalConsole() { close(); }

bool TerminalConsole::open(const std::string& device, const std::string& type, bool monochrome_adapter,
                           std::string& error) {
    monochrome = monochrome_adapter;
    std::string charset;
    if (!use_utf8_locale(charset)) {
        error = "KAVRO_CONSOLE: the locale's character set " + charset +
                " cannot show the screen's glyphs; use a UTF-8 locale";
        return false;
    }
    fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "KAVRO_CONSOLE: cannot open " + device + ": " + std::strerror(errno);
        return false;
    }
    if (!isatty(fd) || tcgetattr(fd, &saved_modes) != 0) {
        ::close(fd);
        fd = -1;
        error = "KAVRO_CONSOLE: " + device + " is not a terminal";
        return false;
    }
    terminal_file = fdopen(fd, "r+");
    // The size comes from the terminal itself, also after a resize: LINES and COLUMNS in
    // the environment may describe another terminal, and curses would hold to them.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    install_signal_handlers();
    screen = terminal_file ? newterm(type.c_str(), terminal_file, terminal_file) : nullptr;
    if (screen == nullptr) {
        remove_signal_handlers();
        if (terminal_file)
            std::fclose(terminal_file);
        else
            ::close(fd);
        terminal_file = nullptr;
        fd = -1;
        error = "KAVRO_CONSOLE: cannot use " + device + " as a terminal of type " + type;
        return false;
    }
    set_term(screen);
    prepare_restore(fd);
    terminal_held = 1;
    if (!exit_hook_registered) exit_hook_registered = std::atexit(give_back_terminal) == 0;
    taken = true;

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
    return true;
}

void TerminalConsole::close() {
    if (!taken) return;
    endwin();
    delscreen(screen);
    screen = nullptr;
    tcsetattr(fd, TCSANOW, &saved_modes);
    terminal_held = 0;
    remove_signal_handlers();
    std::fclose(terminal_file);
    terminal_file = nullptr;
    fd = -1;
    taken = false;
}

void TerminalConsole::draw_cell(int row, int col, uint8_t character, uint8_t attribute) {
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

void TerminalConsole::present(const ScreenView& view) {
    if (!taken || lost || view.cells == nullptr) return;
    const int rows_shown = std::min(LINES, ScreenView::rows);
    const int cols_shown = std::min(COLS, ScreenView::columns);
    bool drawn = false;
    for (int row = 0; row < ScreenView::rows; ++row)
        for (int col = 0; col < ScreenView::columns; ++col) {
            const size_t at = static_cast<size_t>(row * ScreenView::columns + col) * 2;
            if (shadow_valid && shadow[at] == view.cells[at] && shadow[at + 1] == view.cells[at + 1]) continue;
            shadow[at] = view.cells[at];
            shadow[at + 1] = view.cells[at + 1];
            if (row < rows_shown && col < cols_shown) {
                draw_cell(row, col, shadow[at], shadow[at + 1]);
                drawn = true;
            }
        }
    shadow_valid = true;
    const bool cursor_in_view =
        view.cursor_row >= 0 && view.cursor_row < rows_shown && view.cursor_col >= 0 && view.cursor_col < cols_shown;
    const int visibility = view.cursor_visible && cursor_in_view ? 1 : 0;
    if (visibility != shown_cursor_visibility) {
        curs_set(visibility);
        shown_cursor_visibility = visibility;
    }
    const bool moved = view.cursor_row != shown_cursor_row || view.cursor_col != shown_cursor_col;
    if (cursor_in_view && (drawn || moved)) {
        wmove(stdscr, view.cursor_row, view.cursor_col);
        shown_cursor_row = view.cursor_row;
        shown_cursor_col = view.cursor_col;
    }
    if (drawn || moved) wrefresh(stdscr);
    if (beep_wanted) {
        beep_wanted = false;
        ::beep();
    }
}

bool TerminalConsole::next_key(uint16_t& key_word) {
    if (keys.empty()) return false;
    key_word = keys.front();
    keys.pop_front();
    return true;
}

void TerminalConsole::gather(short revents) {
    if (!taken || lost) return;
    if (revents & (POLLERR | POLLNVAL)) {
        lost = true;
        return;
    }
    // Read even when the poll saw nothing: a window resize interrupts it and is reported
    // only by the key reader.
    wint_t input = 0;
    for (int n = 0; n < keys_per_gather; ++n) {
        const int kind = wget_wch(stdscr, &input);
        if (kind == ERR) break;
        uint16_t key_word = 0;
        if (kind == KEY_CODE_YES) {
            if (input == KEY_RESIZE) {
                shadow_valid = false;
                shown_cursor_row = shown_cursor_col = shown_cursor_visibility = -1;
                clearok(curscr, TRUE);
            } else if (key_word_for_curses_key(static_cast<int>(input), key_word)) {
                keys.push_back(key_word);
            }
        } else if (key_word_for_character(static_cast<char32_t>(input), key_word)) {
            keys.push_back(key_word);
        }
    }
    // A hung-up terminal polls as ready for ever: after its last input it is left alone.
    if (revents & POLLHUP) lost = true;
}

}  // namespace posix
