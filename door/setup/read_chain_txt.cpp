/*
 * Opens chain.txt and copies the caller, the connection and the sysop's name into the shared door
 * record, each from a fixed line number. A file that cannot be opened ends the program in
 * fail_drop_file, so the code after it can rely on an open file. Names go in as written, without a
 * change of case.
 */
#include <string>
#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_lines.h"
#include "door/setup/drop_readers.h"
#include "door/setup/setup_text.h"
#include "runtime/console.h"

namespace {

// Seconds written with a fraction: the three characters in front of the last one are
// dropped, so "1800.00" reads as 1800 (and "2259.58" as 2258).
int16_t minutes_from_seconds(std::string_view line) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::string seconds(line);
    // For "1800.00", seven characters, the erase starts at index 3 and leaves "180" and "0", so
    // the result is 30 minutes.
    if (seconds.size() > 3) seconds.erase(seconds.size() - 4, 3);
    return static_cast<int16_t>(static_cast<uint16_t>(setup_number(seconds)) / 60);
}

}  // namespace

void read_chain_txt() {
    rt::console_write_line("Opening file \"Chain.txt\"");
    DropLines drop;
    if (!open_drop_lines(drop, "chain.txt")) fail_drop_file("Error in opening \"Chain.txt\"", "chain.txt");

    const SplitName caller = split_name(drop_line(drop, 2));
    door.user_first = caller.first;
    door.user_last = caller.last;
    door.security_level = static_cast<uint16_t>(setup_number(drop_line(drop, 11)));
    // Only an exact "0" gives plain text; an empty line or another word gives ANSI colour.
    door.graphics_mode = drop_line(drop, 14) == "0" ? graphics_plain : graphics_ansi_color;
    door.local_mode = drop_line(drop, 15) == "0";
    door.minutes_left = minutes_from_seconds(drop_line(drop, 16));
    door.connect_speed = setup_number(drop_line(drop, 20));
    door.com_port = static_cast<uint8_t>(setup_number(drop_line(drop, 21)));
    door.bbs_name = drop_line(drop, 22);
    const SplitName sysop = split_name(drop_line(drop, 23));
    door.sysop_first = sysop.first;
    door.sysop_last = sysop.last;
    close_drop_lines(drop);
}
