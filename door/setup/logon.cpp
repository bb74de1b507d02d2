/*
 * Fills the door state for the two kinds of start that read no drop file; read_drop_file reaches
 * both through its table of readers and caps their 120 minutes afterwards. The local logon settles
 * the node, claims the console and makes sure somebody can type before it prompts. The sysop's
 * names must be in the door state by then, since the prompt shows them and a blank answer takes
 * them.
 */
#include "door/setup/logon.h"

#include <string>

#include "door/setup/door_state.h"
#include "door/setup/setup_text.h"
#include "pc/host.h"
#include "runtime/command_line.h"
#include "runtime/console.h"
#include "runtime/end_reason.h"
#include "runtime/upper_case.h"

namespace {

// Code page 437 box drawing.
const std::string box_top = "\xDA" + std::string(31, '\xC4') + "\xBF";
const std::string box_title = "\xB3          Local Logon          \xB3";
const std::string box_bottom = "\xC0" + std::string(31, '\xC4') + "\xD9";

}  // namespace

void local_logon() {
    // An option such as /N4 is not a number here; the command-line parse has taken it.
    const int32_t first_parameter = setup_number(rt::param_str(1).view());
    // Zero, a negative number or a word that is no number leaves the node as it was; a larger
    // number keeps its low 8 bits, so 257 gives node 1.
    if (first_parameter > 0) door.node = static_cast<uint8_t>(first_parameter);
    door.local_mode = true;
    // The sysop answers at the console, which the host may have to hand over first.
    pc::begin_local_call();
    // Nobody could answer: the node would wait for good.
    if (!pc::console_can_type())
        rt::halt_with_reason(start_refused_exit_code,
                             "the local logon asks for a name and nobody can type at the sysop's console; start the "
                             "door at a terminal that shows the sysop's screen, or give its console a key file");

    rt::console_write_line("");
    rt::console_write_line(box_top);
    rt::console_write_line(box_title);
    rt::console_write_line(box_bottom);
    rt::console_write_line("");
    rt::console_write_line("Please enter your name below (or leave blank for " + door.sysop_first.str() + " " +
                           door.sysop_last.str() + "):");
    rt::console_write(">");
    rt::Text answer;
    rt::console_read_line(answer);

    if (answer.empty()) {
        door.user_first = rt::upper_case(door.sysop_first);
        door.user_last = rt::upper_case(door.sysop_last);
    } else {
        const SplitName name = split_name(answer.view());
        door.user_first = rt::upper_case(rt::Text(name.first));
        door.user_last = rt::upper_case(rt::Text(name.last));
        // An answer without a space, or with nothing after it, leaves no last name. The second
        // answer is not split, so it keeps its spaces, and it may be empty too.
        if (door.user_last.empty()) {
            rt::console_write_line("Please enter your last name:");
            rt::console_write(">");
            rt::console_read_line(answer);
            door.user_last = rt::upper_case(answer);
        }
    }
    door.graphics_mode = graphics_ansi_color;
    door.minutes_left = 120;
    door.security_level = 255;
}

// Unlike the local logon, this leaves the node and the security level as they were.
void maintenance_logon() {
    door.local_mode = true;
    door.user_first = "SYSTEM";
    door.user_last = "MAINTENANCE";
    door.minutes_left = 120;
    door.graphics_mode = graphics_ansi_color;
}
