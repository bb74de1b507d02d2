/*
 * Puts text, colours and pauses on the caller's terminal through the door toolkit, for the browser
 * and the field editors. The sharing check decides the mode in which a screen file is opened and
 * the mode left behind for later opens. A refusal is built from the other helpers and returns only
 * after a key.
 */
#include "editor/screen_helpers.h"

#include <string>

#include "door/setup/door_state.h"
#include "door/terminal/key_input.h"
#include "door/terminal/output.h"
#include "editor/record/file_exists.h"
#include "pc/interrupts.h"
#include "runtime/end_reason.h"
#include "runtime/host_path.h"

namespace {

constexpr uint8_t open_read_deny_none = 64;
constexpr uint8_t open_read_compatible = 0;
constexpr uint8_t open_read_write_deny_none = 66;
constexpr int open_attempts = 9000;
constexpr int light_red = 12;

}  // namespace

void set_foreground(int color) { door_set_fg(color); }
void set_background(int color) { door_set_bg(color); }

// Asks the DOS multiplex interrupt for SHARE's install check. AL goes in as 0 and comes back as
// 0xFF only when SHARE is resident.
bool share_installed() {
    pc::Registers r;
    r.ax.w = 0x1000;
    pc::intr(0x2F, r);
    return r.ax.lo() == 0xFF;
}

void show_screen_file(rt::TextFile& screen, std::string_view name) {
    const uint8_t mode = share_installed() ? open_read_deny_none : open_read_compatible;
    if (file_exists(name)) {
        // Another node may hold the file for a moment; the open is simply tried again.
        int attempt = 1;
        // The first try counts as 1, so the program halts on the 9000th failed open, with no delay
        // between tries.
        while (rt::try_reset(screen, mode) != 0) {
            if (++attempt > open_attempts)
                rt::halt_with_reason(0, "cannot open the screen file " + rt::host_path_and_cause(name) + " (" +
                                            std::to_string(open_attempts) +
                                            " tries); check that it is readable and not held by another program");
        }
    }
    rt::Text line;
    while (!rt::eof(screen)) {
        rt::read_line(screen, line);
        door_write_line(line);
    }
    rt::close(screen);
    if (share_installed()) rt::file_mode = open_read_write_deny_none;

    // The file's own colour codes left the caller's terminal in an unknown state: the
    // colours below go out in full.
    door.cur_fg = 1;
    door_set_colors(7, 0);
    door_set_fg(15);
    door_set_fg(10);
}

void blank_lines(int16_t count) {
    // A zero or negative count writes nothing.
    for (int16_t i = 0; i < count; ++i) door_write_line("");
}

void pause_prompt() {
    set_foreground(9);
    door_write("[");
    set_foreground(15);
    door_write("PAUSE");
    set_foreground(9);
    door_write("]");
    set_foreground(15);
    // A key already waiting ends the pause at once. The loop after it takes every waiting key, so
    // that none of them is read as the next command.
    while (!door_key_waiting()) {}
    while (door_key_waiting()) door_read_key();
}

void refusal_line(std::string_view text) {
    blank_lines(2);
    set_foreground(light_red);
    door_write_line(text);
    blank_lines(1);
    pause_prompt();
}
