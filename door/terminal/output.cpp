/*
 * Puts output on two screens: the caller's, as bytes and ANSI sequences over the serial line, and
 * the local window, directly or through the ANSI interpreter. In local mode the remote half is
 * skipped; with the local screen off, written text only moves the local cursor. The colour setters
 * compare with door.cur_fg and door.cur_bg, send only what changes and then store the new values.
 * A remote send checks the carrier first and may end the program instead of returning.
 */
#include "door/terminal/output.h"

#include <array>
#include <string>

#include "door/setup/door_state.h"
#include "door/terminal/local_ansi.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"
#include "serial/dispatcher.h"

namespace {

constexpr size_t max_text = 255;
constexpr int screen_columns = 80;

std::string_view cut(std::string_view text) { return text.substr(0, max_text); }

// The line break always follows: cutting it off with the text would run a full-length line
// into the next one on both screens.
std::string with_line_break(std::string_view text) {
    std::string s(cut(text));
    s += "\r\n";
    return s;
}

// A cursor move right that would pass the last column is ignored by the window.
void skip_columns(size_t count) { rt::goto_xy(rt::where_x() + static_cast<int>(count), rt::where_y()); }

// PC colour numbers and ANSI colour digits run in a different order.
constexpr std::array<int, 8> ansi_digit{0, 4, 2, 6, 1, 5, 3, 7};

// cur_fg and cur_bg are plain bytes an application may overwrite with anything; the
// lookups stay inside their tables whatever they hold.
std::string fg_code(int color) { return std::to_string(30 + ansi_digit[color % 8]); }
std::string bg_code(int color) { return std::to_string(40 + ansi_digit[color % 8]); }

// Foreground classes: plain, bright, blinking, bright blinking.
int color_class(int color) { return color / 8 % 4; }

// What the SGR parameters start with, by new class (rows) and previous class (columns).
// A "0;" start resets every attribute, the background included.
constexpr std::array<std::array<std::string_view, 4>, 4> prefix_table{{
    {"", "0;", "0;", "0;"},
    {"1;", "", "0;1;", "0;1;"},
    {"5;", "0;5;", "", "0;5;"},
    {"1;5;", "5;", "1;", ""},
}};

// The arguments run old to new, but the table is indexed new first. From 3 to 12 (class 0 to 1)
// this gives "1;"; back from 12 to 3 it gives "0;", since bold goes away here only through a full
// reset.
std::string_view prefix(int previous, int next) { return prefix_table[color_class(next)][color_class(previous)]; }

bool is_reset(std::string_view p) { return p.starts_with("0;"); }

// With the local screen off the cursor still advances one column per byte, control bytes included.
void local_side(std::string_view text) {
    if (door.local_screen_off) {
        skip_columns(text.size());
    } else if (door.ansi_local) {
        ansi_write(text);
    } else {
        rt::console_write(text);
    }
}

}  // namespace

// The carrier is checked once per call, before the first byte, so even an empty text can end the
// door.
void door_send_remote(std::string_view text) {
    if (!serial_carrier()) carrier_lost_exit();
    for (char ch : text) serial_send(static_cast<uint8_t>(ch));
}

void door_write(std::string_view text) {
    text = cut(text);
    if (!door.local_mode) door_send_remote(text);
    local_side(text);
}

void door_write_line(std::string_view text) {
    text = cut(text);
    // The break is added after the cut, so the caller can get 257 bytes.
    const std::string line = with_line_break(text);
    if (!door.local_mode) door_send_remote(line);
    if (door.local_screen_off) {
        skip_columns(text.size());
        rt::console_write("\r\n");
    } else if (door.ansi_local) {
        ansi_write(line);
    } else {
        rt::console_write_line(text);
    }
}

void door_clear_screen() {
    if (!door.local_mode) door_send_remote("\x1b[2J");
    if (door.local_screen_off) {
        local_text_color(door.stat_fore);
        local_text_background(door.stat_back);
    }
    rt::clear_screen();
    if (door.local_screen_off) {
        // Centres the title: one of 20 characters starts at column 30.
        rt::goto_xy((screen_columns - static_cast<int>(door.program_title.size())) / 2, 10);
        local_write(door.program_title);
        rt::goto_xy(26, 12);
        local_write("Local screen mode turned off.");
        rt::goto_xy(1, 1);
    }
}

void door_clear_eol() {
    if (!door.local_mode) door_send_remote("\x1b[K");
    rt::clear_eol();
}

void door_goto(int16_t column, int16_t row) {
    rt::goto_xy(column, row);
    // ANSI wants the row first: door_goto(10, 5) sends "5;10f" after the bracket.
    if (!door.local_mode) door_send_remote("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f");
}

// Colours outside 0-31 are ignored. Going from 12 to 7 on background 1 sends "0;37;44m": the reset
// that drops bold also drops the blue, so it is stated again.
void door_set_fg(int color) {
    if (color < 0 || color > 31 || color == door.cur_fg) return;
    if (!door.local_screen_off) local_text_color(color);
    if (!door.local_mode) {
        if (color == 7 && door.cur_bg == 0) {
            door_send_remote("\x1b[0m");
        } else {
            const std::string_view p = prefix(door.cur_fg, color);
            std::string seq = "\x1b[" + std::string(p) + fg_code(color);
            if (is_reset(p) && door.cur_bg != 0) seq += ";" + bg_code(door.cur_bg);
            door_send_remote(seq + "m");
        }
    }
    // Stored last, because prefix() above needs the old colour; compared with itself the new one
    // would get an empty prefix.
    door.cur_fg = static_cast<uint8_t>(color);
}

// Needs no prefix, as codes 40-47 leave bold and blink alone.
void door_set_bg(int color) {
    if (color < 0 || color > 7 || color == door.cur_bg) return;
    if (!door.local_screen_off) local_text_background(color);
    door.cur_bg = static_cast<uint8_t>(color);
    if (!door.local_mode) {
        if (door.cur_fg == 7 && color == 0) {
            door_send_remote("\x1b[0m");
        } else {
            door_send_remote("\x1b[" + bg_code(color) + "m");
        }
    }
}

// One value out of range leaves both colours as they were. When both differ, a single sequence
// carries them: from 7 on 0 to 14 on 1 it is "1;33;44m".
void door_set_colors(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 7) return;
    const bool fg_differs = foreground != door.cur_fg, bg_differs = background != door.cur_bg;
    if (!fg_differs && !bg_differs) return;
    if (!fg_differs) {
        door_set_bg(background);
        return;
    }
    if (!bg_differs) {
        door_set_fg(foreground);
        return;
    }
    if (!door.local_screen_off) {
        local_text_color(foreground);
        local_text_background(background);
    }
    if (!door.local_mode) {
        if (foreground == 7 && background == 0) {
            door_send_remote("\x1b[0m");
        } else {
            const std::string_view p = prefix(door.cur_fg, foreground);
            std::string seq = "\x1b[" + std::string(p) + fg_code(foreground);
            // After a reset a black background is already in place; otherwise it is stated.
            if (!(is_reset(p) && background == 0)) seq += ";" + bg_code(background);
            door_send_remote(seq + "m");
        }
    }
    door.cur_fg = static_cast<uint8_t>(foreground);
    door.cur_bg = static_cast<uint8_t>(background);
}

void local_write(std::string_view text) { rt::console_write(cut(text)); }

void local_write_line(std::string_view text) { rt::console_write_line(cut(text)); }

// The colour is recorded even when local colour is off and the console is left alone.
void local_text_color(int color) {
    door.local_fg = static_cast<int16_t>(color);
    if (door.local_color) rt::text_color(color);
}

void local_text_background(int color) {
    door.local_bg = static_cast<int16_t>(color);
    if (door.local_color) rt::text_background(color);
}

// Writes with the local calls only: door_write would find the carrier gone and come straight back
// here.
void carrier_lost_exit() {
    local_write_line("");
    local_write_line("Carrier Dropped, returning to BBS.");
    rt::halt_with_reason(0, "the caller's line (" + com_name() +
                                ") lost its carrier; nothing to do if the caller hung up, else check that line");
}
