/*
 * Reads a date digit by digit and stores it as the current record's last call. There is no
 * separate input state: the cursor column picks the part a key edits and decides whether Enter
 * accepts or abandons. edit_last_call feeds keys to date_entry_key until the outcome is settled,
 * then checks the ranges and hands the numbers to update_current_record. An abandoned or
 * out-of-range date returns without a message and leaves the record untouched.
 */
#include <cstdint>
#include <string_view>

#include "door/terminal/key_input.h"
#include "door/terminal/output.h"
#include "editor/editor_state.h"
#include "editor/field_editors.h"
#include "editor/screen_helpers.h"
#include "runtime/console.h"

// The date of the last call is typed into a template "MM/DD/YY" on the screen; where the
// cursor stands tells which part a key belongs to.

namespace {

constexpr int light_cyan = 11, light_red = 12;
constexpr uint8_t backspace = 8, enter = 13;

constexpr int16_t month_column = 1, day_column = 4, year_column = 7;
constexpr int16_t first_slash_column = 3, second_slash_column = 6;
constexpr int16_t end_column = 9;  // after the second year digit

using DatePart = rt::CountedString<2>;

enum class Outcome { open, accepted, abandoned };

struct DateEntry {
    DatePart month, day, year;
};

int16_t column() { return static_cast<int16_t>(rt::where_x()); }
int16_t row() { return static_cast<int16_t>(rt::where_y()); }

int16_t part_column(int16_t cursor_column) {
    if (cursor_column < first_slash_column) return month_column;
    if (cursor_column < second_slash_column) return day_column;
    return year_column;
}

DatePart& part_at(DateEntry& entry, int16_t cursor_column) {
    switch (part_column(cursor_column)) {
        case month_column: return entry.month;
        case day_column: return entry.day;
        default: return entry.year;
    }
}

// Both cells are blanked before the digits are written again, which leaves the cursor right behind
// the last digit, where the next key expects it: "12" cut to "1" ends with the cursor in column 2.
void redraw(const DatePart& part, int16_t first_column) {
    door_goto(first_column, row());
    door_write("  ");
    door_goto(first_column, row());
    set_foreground(light_cyan);
    door_write(part);
}

Outcome date_entry_key(DateEntry& entry) {
    const int16_t at = column();
    DatePart& part = part_at(entry, at);
    const uint8_t key = door_read_key();
    if (key == backspace) {
        if (!part.empty()) {
            part.remove_last();
            redraw(part, part_column(at));
        } else if (at == year_column) {
            // An empty part means the cursor stands just after a slash, so backspace takes the
            // last digit of the part before. That part is full, as the cursor passes a slash only
            // after two digits.
            entry.day.remove_last();
            redraw(entry.day, day_column);
        } else if (at == day_column) {
            entry.month.remove_last();
            redraw(entry.month, month_column);
        }
        return Outcome::open;
    }
    // Only column 9 accepts, so each part needs two digits: March is typed 03.
    if (key == enter) return at == end_column ? Outcome::accepted : Outcome::abandoned;
    if (key >= '0' && key <= '9' && at < end_column) {
        const char digit = static_cast<char>(key);
        part.append(digit);
        set_foreground(light_cyan);
        door_write(std::string_view(&digit, 1));
        // After the second digit the cursor sits on a slash and hops over it. Column 9 has no hop;
        // the test above ignores further digits there.
        if (column() == first_slash_column) door_goto(day_column, row());
        if (column() == second_slash_column) door_goto(year_column, row());
    }
    return Outcome::open;
}

int number(const DatePart& part) {
    int value = 0;
    for (char c : part.view()) value = value * 10 + (c - '0');
    return value;
}

// Every year is taken for a common one: 29 February always passes, 30 February never.
int days_in_month(int month) {
    switch (month) {
        case 2: return 29;
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        default: return 31;
    }
}

}  // namespace

void edit_last_call() {
    DateEntry entry;
    blank_lines(2);
    set_foreground(light_cyan);
    door_write_line("Please enter the date of this user's last call below : ");
    set_foreground(light_red);
    door_write("  /  /");
    door_goto(month_column, row());

    Outcome outcome = Outcome::open;
    while (outcome == Outcome::open) outcome = date_entry_key(entry);
    if (outcome == Outcome::abandoned) return;

    const int month = number(entry.month), day = number(entry.day), year = number(entry.year);
    if (month < 1 || month > 12) return;
    if (day < 1 || day > days_in_month(month)) return;
    // Two digits from 50 to 99 become 1950 to 1999; lower ones are refused.
    if (year < 50) return;
    update_current_record([month, day, year](UserRecord& r) {
        r.last_call_month.set(static_cast<uint16_t>(month));
        r.last_call_day.set(static_cast<uint16_t>(day));
        r.last_call_year.set(static_cast<uint16_t>(year + 1900));
    });
}
