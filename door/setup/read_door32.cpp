#include <cstdint>
#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_lines.h"
#include "door/setup/drop_readers.h"
#include "door/setup/setup_text.h"
#include "runtime/console.h"
#include "runtime/upper_case.h"

namespace {

// The file's emulation codes: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 the most the terminal
// can. The door speaks no AVATAR, and a terminal that does takes ANSI as well; for the most
// a terminal can, ANSI colour, and start-up's own RIP check finds out whether it also
// speaks RIP.
uint8_t graphics_of(int32_t emulation) {
    switch (emulation) {
        case 1:
        case 2:
        case 4: return graphics_ansi_color;
        case 3: return graphics_rip;
        default: return graphics_plain;
    }
}

// The handle line names a descriptor by its decimal number and by nothing else: the
// toolkit's number would take "abc" or an empty line for 0, standard input, and wrap
// 4294967303 round to 7.
int32_t descriptor_named(std::string_view line) {
    if (line.empty() || line.size() > 10) return no_comm_handle;
    int64_t number = 0;
    for (const char c : line) {
        if (c < '0' || c > '9') return no_comm_handle;
        number = number * 10 + (c - '0');
    }
    return number <= INT32_MAX ? static_cast<int32_t>(number) : no_comm_handle;
}

}  // namespace

void read_door32() {
    rt::console_write_line("Opening \"DOOR32.SYS\".");
    DropLines drop;
    if (!open_drop_lines(drop, "DOOR32.SYS")) fail_drop_file("Cannot load DOOR32.SYS", "DOOR32.SYS");

    // The file names no COM port: a caller on a line is on the first one.
    door.comm_type = static_cast<uint8_t>(setup_number(drop_line(drop, 1)));
    door.local_mode = door.comm_type == comm_local;
    door.com_port = door.local_mode ? 0 : 1;
    door.comm_handle = descriptor_named(drop_line(drop, 2));
    door.connect_speed = setup_number(drop_line(drop, 3));

    // Line 4 names the BBS software and its version, line 5 the caller's record in the
    // BBS's own user file and line 7 the alias: nothing of the door's.
    const SplitName name = split_name(rt::upper_case(rt::Text(drop_line(drop, 6))).view());
    door.user_first = name.first;
    door.user_last = name.last;
    door.security_level = static_cast<uint16_t>(setup_number(drop_line(drop, 8)));
    door.minutes_left = static_cast<int16_t>(setup_number(drop_line(drop, 9)));
    door.graphics_mode = graphics_of(setup_number(drop_line(drop, 10)));
    door.node = static_cast<uint8_t>(setup_number(drop_line(drop, 11)));
    close_drop_lines(drop);
}
