#include "posix/console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <curses.h>

#include "posix/process/fatal_signals.h"

namespace posix {
namespace {

using pc::backend::ScreenView;

// What gives the terminal back after a fatal signal or an exit that skipped close(),
// prepared in advance: a signal handler may only write and set the terminal's modes.
int restore_fd = -1;
termios saved_modes{};
char restore_sequence[256];
size_t restore_length = 0;
volatile sig_atomic_t terminal_held = 0;
bool exit_hook_registered = false;

void give_back_terminal() {
    if (!terminal_held) return;
    terminal_held = 0;
    if (restore_length > 0) {
        const ssize_t written = write(restore_fd, restore_sequence, restore_length);
        static_cast<void>(written);  // a terminal that takes no output cannot be helped
    }
    tcsetattr(restore_fd, TCSANOW, &saved_modes);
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

}  // namespace

TerminalConsole::~TerminalConsole() { close(); }

bool TerminalConsole::open(const std::string& device, const std::string& type, bool monochrome, std::string& error) {
    if (!CursesScreen::use_utf8_locale(error)) return false;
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
    restore_on_fatal_signals(Restorer::sysop_terminal, give_back_terminal);
    if (terminal_file == nullptr || !screen.open(terminal_file, terminal_file, type, false, monochrome)) {
        stop_restoring_on_fatal_signals(Restorer::sysop_terminal);
        if (terminal_file)
            std::fclose(terminal_file);
        else
            ::close(fd);
        terminal_file = nullptr;
        fd = -1;
        error = "KAVRO_CONSOLE: cannot use " + device + " as a terminal of type " + type;
        return false;
    }
    prepare_restore(fd);
    terminal_held = 1;
    if (!exit_hook_registered) exit_hook_registered = std::atexit(give_back_terminal) == 0;
    taken = true;
    return true;
}

void TerminalConsole::close() {
    if (!taken) return;
    screen.close();
    tcsetattr(fd, TCSANOW, &saved_modes);
    terminal_held = 0;
    stop_restoring_on_fatal_signals(Restorer::sysop_terminal);
    std::fclose(terminal_file);
    terminal_file = nullptr;
    fd = -1;
    taken = false;
}

void TerminalConsole::present(const ScreenView& view) {
    if (taken && !lost) screen.present(view);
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
    screen.read_keys(keys);
    screen.end_size_note_when_due();
    // A hung-up terminal polls as ready for ever: after its last input it is left alone.
    if (revents & POLLHUP) lost = true;
}

}  // namespace posix
