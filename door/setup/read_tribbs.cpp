#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_lines.h"
#include "door/setup/drop_readers.h"
#include "door/setup/setup_text.h"
#include "runtime/console.h"
#include "runtime/upper_case.h"

void read_tribbs() {
    rt::console_write_line("Opening TRIBBS.SYS");
    DropLines drop;
    if (!open_drop_lines(drop, "TRIBBS.SYS")) fail_drop_file("Cannot open TRIBBS.SYS", "TRIBBS.SYS");
    // The file carries no security level; a zero port or speed makes the caller local for
    // good.
    door.local_mode = false;
    door.security_level = 0;

    const SplitName name = split_name(rt::upper_case(rt::Text(drop_line(drop, 2))).view());
    door.user_first = name.first;
    door.user_last = name.last;
    door.graphics_mode = drop_line(drop, 6) == "Y" ? graphics_ansi_color : graphics_plain;
    door.minutes_left = static_cast<int16_t>(setup_number(drop_line(drop, 7)));
    door.node = static_cast<uint8_t>(setup_number(drop_line(drop, 11)));
    door.com_port = static_cast<uint8_t>(setup_number(drop_line(drop, 12)));
    if (door.com_port == 0) door.local_mode = true;
    door.connect_speed = setup_number(drop_line(drop, 13));
    if (door.connect_speed == 0) door.local_mode = true;
    // The port's own speed wins over the connection's and over the control file's lock.
    door.connect_speed = setup_number(drop_line(drop, 14));
    door.locked_speed = door.connect_speed;
    if (door.connect_speed == 0) door.local_mode = true;
    close_drop_lines(drop);
}
