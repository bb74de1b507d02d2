#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "pc/backend/console.h"
#include "posix/clock/poll_waiter.h"

namespace posix {

// The sysop's screen and keyboard on a terminal, through ncursesw. Every cell is drawn as
// its code page 437 glyph, never as the byte itself, so nothing the programs show can
// reach the terminal as a control sequence. Only cells that changed since the last
// present are sent. There is one terminal console per process.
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
    void beep() override { beep_wanted = true; }

    int wait_fd() const override { return lost ? -1 : fd; }
    void gather(short revents) override;

private:
    void draw_cell(int row, int col, uint8_t character, uint8_t attribute);
    void place_cursor(const pc::backend::ScreenView& screen);

    static constexpr size_t cell_bytes = pc::backend::ScreenView::rows * pc::backend::ScreenView::columns * 2;
    std::array<uint8_t, cell_bytes> shadow{};
    bool shadow_valid = false;
    int shown_cursor_row = -1, shown_cursor_col = -1;
    int shown_cursor_visibility = -1;
    std::deque<uint16_t> keys;
    int fd = -1;
    bool taken = false;
    bool lost = false;  // the terminal hung up: nothing more is drawn or read
    bool monochrome = false;
    bool beep_wanted = false;
    int foregrounds = 8;
    bool color = false;
    bool pairs_from_one = true;
};

}  // namespace posix
