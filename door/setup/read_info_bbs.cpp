/*
 * Copies the caller's settings from info.bbs into the shared door record. Local mode follows the
 * file's own flag and nothing else, so a port or speed of 0 does not set it. The names keep the
 * case they have in the file.
 */
#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_lines.h"
#include "door/setup/drop_readers.h"
#include "door/setup/setup_text.h"
#include "runtime/console.h"
#include "runtime/upper_case.h"

void read_info_bbs() {
    rt::console_write_line("Opening file \"info.bbs\"");
    DropLines drop;
    if (!open_drop_lines(drop, "info.bbs")) fail_drop_file("Error in opening \"info.bbs\"", "info.bbs");

    // At most 25 characters are split, and a NUL ends the first name as a space does.
    const SplitName name = split_name(drop_line(drop, 1).substr(0, 25), true);
    door.user_first = name.first;
    door.user_last = name.last;
    door.connect_speed = setup_number(drop_line(drop, 2));
    door.com_port = static_cast<uint8_t>(setup_number(drop_line(drop, 3)));
    door.security_level = static_cast<uint16_t>(setup_number(drop_line(drop, 4)));
    door.local_mode = rt::upper_case(rt::Text(drop_line(drop, 5))) == "TRUE";
    door.minutes_left = static_cast<int16_t>(setup_number(drop_line(drop, 7)));
    // Unlike the local flag, the ANSI flag is compared as written.
    door.graphics_mode = drop_line(drop, 8) == "TRUE" ? graphics_ansi_color : graphics_plain;
    drop_line(drop, 9);
    close_drop_lines(drop);
}
