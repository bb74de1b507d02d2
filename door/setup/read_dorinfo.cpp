/*
 * Reads the caller from a DORINFO file whose name is built from door.drop_kind and door.node, so
 * both must be set before read_dorinfo runs. Local mode starts false and can only be turned on
 * from there: by port 0, by the word LOCAL in the speed line, or by a speed of 0. Names are put in
 * upper case after the file is closed.
 */
#include <string>
#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_lines.h"
#include "door/setup/drop_readers.h"
#include "door/setup/setup_text.h"
#include "runtime/upper_case.h"

namespace {

// The speed in front of "BAUD": "19200 BAUD,N,8,1" gives 19200. The character just before
// the word is the space that separates it and is not taken, so "2400BAUD" gives 240.
int32_t baud_speed(std::string_view line, bool& local) {
    const rt::Text upper = rt::upper_case(rt::Text(line));
    const size_t baud = upper.view().find("BAUD");
    // "LOCAL BAUD" gives "LOCAL" and "LOCALBAUD" gives "LOCA", so the test below accepts both.
    // Without the word BAUD nothing is taken and the speed is 0.
    std::string taken = baud == std::string_view::npos || baud == 0 ? std::string() : upper.str().substr(0, baud - 1);
    if (!taken.empty() && taken.front() == ' ') taken.erase(0, 1);
    if (taken == "LOCA" || taken == "LOCAL") local = true;
    return setup_number(taken);
}

// setup_number gives 0 for a word with a space after its digits, so "1 " has to lose the space
// first.
std::string_view without_trailing_spaces(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

std::string node_suffix(int n) {
    // Node 9 gives "9", 10 gives "A", 35 gives "Z" and 36 gives "36".
    if (n >= 10 && n <= 35) return std::string(1, static_cast<char>('A' + (n - 10)));
    return std::to_string(n);
}

std::string dorinfo_file_name() {
    return "DORINFO" + node_suffix(door.drop_kind == drop_dorinfo1 ? 1 : door.node) + ".DEF";
}

void read_dorinfo() {
    if (door.drop_kind == drop_quick || door.drop_kind == drop_dorinfo1) door.color_code_one = true;
    const std::string name = dorinfo_file_name();
    DropLines drop;
    if (!open_drop_lines(drop, name)) fail_drop_file("Can't open " + name, name);
    door.local_mode = false;

    const std::string_view port_line = drop_line(drop, 4);
    door.com_port = static_cast<uint8_t>(port_line.size() < 4 ? 0 : setup_number(port_line.substr(3, 1)));
    if (door.com_port == 0) door.local_mode = true;

    door.connect_speed = baud_speed(drop_line(drop, 5), door.local_mode);
    if (door.connect_speed == 0) door.local_mode = true;

    door.user_first = drop_line(drop, 7);
    door.user_last = drop_line(drop, 8);
    // The sum is kept modulo 256, so it is formed without a sign that could overflow.
    const auto code = static_cast<uint32_t>(setup_number(without_trailing_spaces(drop_line(drop, 10))));
    // Code 1 becomes 2, or 3 when color_code_one is set.
    door.graphics_mode = static_cast<uint8_t>(code + 1u + (door.color_code_one ? 1u : 0u));
    door.security_level = static_cast<uint16_t>(setup_number(drop_line(drop, 11)));
    door.minutes_left = static_cast<int16_t>(setup_number(drop_line(drop, 12)));
    close_drop_lines(drop);

    door.user_first = rt::upper_case(door.user_first);
    door.user_last = rt::upper_case(door.user_last);
}
