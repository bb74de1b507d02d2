/*
 * Copies the caller's settings from SFDOORS.DAT into the shared door record, one fixed line number
 * per field. Name and graphics flag are put in upper case before use, so "True" counts as "TRUE".
 * A file that cannot be opened ends the program in fail_drop_file, and nothing below that call
 * runs.
 */
#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_lines.h"
#include "door/setup/drop_readers.h"
#include "door/setup/setup_text.h"
#include "runtime/console.h"
#include "runtime/upper_case.h"

void read_sfdoors() {
    rt::console_write_line("Opening \"SFDOORS.DAT\".");
    DropLines drop;
    if (!open_drop_lines(drop, "SFDOORS.DAT")) fail_drop_file("Cannot load SFDOORS.DAT", "SFDOORS.DAT");

    const SplitName name = split_name(rt::upper_case(rt::Text(drop_line(drop, 2))).view());
    door.user_first = name.first;
    door.user_last = name.last;
    door.connect_speed = setup_number(drop_line(drop, 5));
    door.local_mode = door.connect_speed == 0;
    // The port alone decides: a caller on a port with no speed given is still remote.
    door.com_port = static_cast<uint8_t>(setup_number(drop_line(drop, 6)));
    // Port 1 with speed 0 ends as false here, and port 0 with speed 2400 as true.
    door.local_mode = door.com_port == 0;
    door.minutes_left = static_cast<int16_t>(setup_number(drop_line(drop, 7)));
    door.graphics_mode = rt::upper_case(rt::Text(drop_line(drop, 10))) == "TRUE" ? graphics_ansi_color : graphics_plain;
    door.security_level = static_cast<uint16_t>(setup_number(drop_line(drop, 11)));
    close_drop_lines(drop);
}
