#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "pc/backend/console.h"
#include "posix/clock/poll_waiter.h"
#include "posix/console/curses_screen.h"

namespace posix {

// The sysop's screen and keyboard on a terminal device, drawn through a curses screen of its
// own. There is one terminal console per process: what gives its terminal back on a crash
// holds one terminal's modes.
class TerminalConsole final : public pc::backend::Console, public WaitSource {
public:
    TerminalConsole() = default;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;
    ~TerminalConsole() override;

    // Takes over the terminal at `device` ("/dev/tty": the controlling terminal), drawing
    // for the terminal `type`: raw keys, no echo, the full screen. `monochrome`: the
    // machine's adapter is monochrome, so its attributes are shown as bright, reverse and
    // underline. False, with a one-line message naming KAVRO_CONSOLE, when the terminal
    // cannot be used.
    bool open(const std::string& device, const std::string& type, bool monochrome, std::string& error);
    // Gives the terminal back as it was. Also done on exit and on a fatal signal.
    void close();

    void present(const pc::backend::ScreenView& screen) override;
    bool next_key(uint16_t& key_word) override;
    void beep() override { screen.beep(); }
    bool can_type() const override { return !lost; }

    int wait_fd() const override { return lost ? -1 : fd; }
    // A terminal too small for the whole screen: the wait ends when its size note is over.
    int wake_within_ms() const override { return lost ? -1 : screen.size_note_left_ms(); }
    void gather(short revents) override;

private:
    CursesScreen screen;
    std::deque<uint16_t> keys;
    FILE* terminal_file = nullptr;
    int fd = -1;
    bool taken = false;
    bool lost = false;  // the terminal hung up: nothing more is drawn or read
};

}  // namespace posix
