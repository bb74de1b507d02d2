/*
 * Copies the caller's settings from JUMPER.DAT into the shared door record. Local mode is cleared
 * first and after that only set, so a nonzero speed does not undo a port of 0. First and last name
 * have a line each and go in whole, without split_name or a change of case.
 */
#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_lines.h"
#include "door/setup/drop_readers.h"
#include "door/setup/setup_text.h"
#include "runtime/console.h"

void read_jumper() {
    rt::console_write_line("Opening JUMPER.DAT");
    DropLines drop;
    if (!open_drop_lines(drop, "JUMPER.DAT")) fail_drop_file("Cannot open JUMPER.DAT", "JUMPER.DAT");
    // The file carries no security level; a zero port or speed makes the caller local for
    // good.
    door.local_mode = false;
    door.security_level = 0;

    door.user_first = drop_line(drop, 5);
    door.user_last = drop_line(drop, 6);
    door.minutes_left = static_cast<int16_t>(setup_number(drop_line(drop, 8)));
    door.com_port = static_cast<uint8_t>(setup_number(drop_line(drop, 9)));
    if (door.com_port == 0) door.local_mode = true;
    door.connect_speed = setup_number(drop_line(drop, 10));
    if (door.connect_speed == 0) door.local_mode = true;

    const bool ansi = drop_line(drop, 15) == "TRUE";
    const std::string_view color = drop_line(drop, 16);
    // With ansi true, a color of "FALSE" gives mono, but an empty color line gives plain text.
    door.graphics_mode = color == "TRUE"            ? graphics_ansi_color
                         : ansi && color == "FALSE" ? graphics_ansi_mono
                                                    : graphics_plain;
    close_drop_lines(drop);
}
