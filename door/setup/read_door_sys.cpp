/*
 * Copies the caller's settings from DOOR.SYS into the shared door record, one fixed line number
 * per field. The port line alone decides whether the caller is local: port 0 does, whatever the
 * speed says. A file that cannot be opened ends the program before a field is written here.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_lines.h"
#include "door/setup/drop_readers.h"
#include "door/setup/setup_text.h"
#include "runtime/console.h"
#include "runtime/upper_case.h"

namespace {

// "COM2:" gives 2: the letters COM go, then the colon after the digit. A two-digit port
// leaves "1:" behind, which is no number.
uint8_t port_number(std::string_view line) {
    // std::min keeps the start inside the line, since substr throws past the end; a line under
    // four characters leaves nothing and gives port 0.
    std::string rest(line.substr(std::min<size_t>(3, line.size())));
    if (rest.size() >= 2) rest.erase(1, 1);
    return static_cast<uint8_t>(setup_number(rest));
}

}  // namespace

void read_door_sys() {
    rt::console_write_line("Opening \"DOOR.SYS\".");
    DropLines drop;
    if (!open_drop_lines(drop, "DOOR.SYS")) fail_drop_file("Cannot load DOOR.SYS", "DOOR.SYS");

    door.com_port = port_number(drop_line(drop, 1));
    door.local_mode = door.com_port == 0;
    door.connect_speed = setup_number(drop_line(drop, 5));

    const SplitName split = split_name(rt::upper_case(rt::Text(drop_line(drop, 10))).view());
    door.user_first = split.first;
    door.user_last = split.last;

    door.security_level = static_cast<uint16_t>(setup_number(drop_line(drop, 15)));
    door.minutes_left = static_cast<int16_t>(setup_number(drop_line(drop, 19)));
    const std::string_view graphics = drop_line(drop, 20);
    // Both words must match exactly, so "gr" gives plain text.
    door.graphics_mode = graphics == "GR" ? graphics_ansi_color : graphics == "RIP" ? graphics_rip : graphics_plain;
    close_drop_lines(drop);
}
