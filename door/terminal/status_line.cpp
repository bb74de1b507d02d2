#include "door/terminal/status_line.h"

#include <string>
#include <string_view>

#include "door/host/video_adapter.h"
#include "door/setup/door_state.h"
#include "door/terminal/output.h"
#include "pc/host.h"
#include "pc/interrupts.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"

namespace {

constexpr int screen_columns = 80;
constexpr int time_column = 74;
constexpr int16_t no_second_shown = 999;

constexpr std::string_view help_line = " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";

struct ClockTime {
    uint16_t hour, minute, second;
};

ClockTime read_clock() {
    pc::Registers r;
    r.ax.set_hi(0x2C);
    pc::intr(0x21, r);
    return {r.cx.hi(), r.cx.lo(), r.dx.hi()};
}

ElapsedTime elapsed_since_start() {
    const ClockTime now = read_clock();
    return elapsed_time(now.hour, now.minute, now.second, door.start_hour, door.start_minute, door.start_second);
}

// What the application had on the local screen while the status row is drawn.
struct SavedScreen {
    int col, row;  // absolute
    int16_t fg, bg;
};

SavedScreen enter_status_row() {
    const SavedScreen saved{rt::window_left() + rt::where_x() - 1, rt::window_top() + rt::where_y() - 1, door.local_fg,
                            door.local_bg};
    cursor_hide();
    rt::window(1, 1, screen_columns, door.screen_rows);
    // Through the local colour rules, so that a MONO screen keeps its attribute; local_fg
    // and local_bg get the application's colours back on leaving.
    local_text_color(door.stat_fore);
    local_text_background(door.stat_back);
    return saved;
}

void leave_status_row(const SavedScreen& saved) {
    local_text_color(saved.fg);
    local_text_background(saved.bg);
    rt::window(1, 1, screen_columns, door.screen_rows - 1);
    rt::goto_xy(saved.col, saved.row);
}

void clear_status_row_from(int column) {
    rt::goto_xy(column, door.screen_rows);
    rt::clear_eol();
}

// The last cell of the row, through the video BIOS, which writes at the cursor and leaves it.
void put_last_cell(char ch) {
    pc::Registers r;
    r.ax.set_hi(0x09);
    r.ax.set_lo(static_cast<uint8_t>(ch));
    r.bx.set_hi(0);
    r.bx.set_lo(rt::text_attr());
    r.cx.w = 1;
    pc::intr(0x10, r);
}

// A character the console writes in the last column of the bottom row scrolls the whole
// screen up, so that cell is drawn apart; the rest of a longer text is cut.
void status_write(std::string_view text) {
    const auto room = static_cast<size_t>(screen_columns - rt::where_x());
    local_write(text.substr(0, room));
    if (text.size() > room) put_last_cell(text[room]);
}

void draw_full_row() {
    clear_status_row_from(1);
    status_write(door.user_first.str() + " " + door.user_last.str());
    const std::string title = door.program_title.str() + " - Node " + std::to_string(door.node);
    rt::goto_xy(40 - static_cast<int>(title.size()) / 2, door.screen_rows);
    status_write(title);
    door.status_full_redraw = false;
    door.status_last_second = no_second_shown;
}

void draw_time_field(int32_t minutes, int32_t seconds) {
    clear_status_row_from(time_column);
    status_write(std::to_string(minutes) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds));
}

[[noreturn]] void time_is_up(const SavedScreen& saved) {
    // The blank line belongs after the application's text, where the caller's cursor is.
    leave_status_row(saved);
    cursor_show();
    door_write_line("");
    rt::halt_with_reason(0,
                         "the caller's time ran out; the drop file's minutes and MAXTIME in the control file set it");
}

enum class TimeLimit { enforced, not_yet };

void refresh(TimeLimit limit) {
    const SavedScreen saved = enter_status_row();
    if (door.status_full_redraw) draw_full_row();
    const ElapsedTime t = elapsed_since_start();
    const bool time_up = time_left() <= 0;
    if (time_up && limit == TimeLimit::enforced) time_is_up(saved);
    const int32_t minutes = time_up ? 0 : door.minutes_left - 1 + door.time_adjust - (t.hours * 60 + t.minutes);
    const int32_t seconds = time_up ? 0 : 60 - t.seconds;
    if (seconds != door.status_last_second) {
        draw_time_field(minutes, seconds);
        door.status_last_second = static_cast<int16_t>(seconds);
    }
    leave_status_row(saved);
    if (!door.local_screen_off) cursor_show();
    pc::wake_at_next_clock_second();
}

}  // namespace

ElapsedTime elapsed_time(uint16_t clock_hour, uint16_t clock_minute, uint16_t clock_second, uint16_t start_hour,
                         uint16_t start_minute, uint16_t start_second) {
    int32_t hour = clock_hour;
    if (clock_hour < start_hour) hour += 24;
    int32_t d = (hour * 3600 + int32_t{clock_minute} * 60 + clock_second) -
                (int32_t{start_hour} * 3600 + int32_t{start_minute} * 60 + start_second);
    ElapsedTime t;
    t.hours = d >= 3600 ? d / 3600 : 0;
    d -= d / 3600 * 3600;
    t.minutes = d >= 60 ? d / 60 : 0;
    d -= d / 60 * 60;
    t.seconds = d;
    return t;
}

int16_t time_left() {
    const ElapsedTime t = elapsed_since_start();
    return static_cast<int16_t>(door.minutes_left - (t.hours * 60 + t.minutes) + door.time_adjust);
}

void status_refresh() { refresh(TimeLimit::enforced); }

void status_refresh_before_call() { refresh(TimeLimit::not_yet); }

void toggle_help_line() {
    door.status_last_second = no_second_shown;
    const SavedScreen saved = enter_status_row();
    clear_status_row_from(1);
    status_write(help_line);
    leave_status_row(saved);
    if (!door.local_screen_off) cursor_show();
    if (!door.help_line_shown) {
        door.help_line_shown = true;
    } else {
        door.help_line_shown = false;
        door.status_full_redraw = true;
    }
}
