/*
 * Turns slash options into door settings, plus two values kept outside the door record for the
 * control-file reader: logon_override and config_suffix. parse_command_line first clears those two
 * and the drop path, then passes each option to apply_option by its letter.
 */
#include "door/setup/command_line.h"

#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/setup_text.h"
#include "runtime/command_line.h"
#include "runtime/upper_case.h"

LogonOverride logon_override = LogonOverride::none;
rt::CountedString<2> config_suffix;

namespace {

void apply_option(char letter, std::string_view value) {
    switch (letter) {
        case 'B': door.locked_speed = setup_number(value); break;
        case 'C': door.com_port = static_cast<uint8_t>(setup_number(value)); break;
        case 'F':
        case 'H': logon_override = LogonOverride::maintenance_run; break;
        case 'L': logon_override = LogonOverride::local_logon; break;
        case 'M': config_suffix = value; break;
        case 'N': door.node = static_cast<uint8_t>(setup_number(value)); break;
        case 'P':
            door.drop_path = value;
            // Readers append a bare file name to this path, so it must end in a backslash:
            // /PC:\BBS becomes C:\BBS\.
            if (!value.ends_with('\\')) door.drop_path.append('\\');
            break;
        case 'R': door.rip_request = 4; break;
        case 'V': door.local_screen_off = true; break;
        case 'W': door.keep_network_idle = true; break;
        default: break;
    }
}

}  // namespace

void parse_command_line() {
    logon_override = LogonOverride::none;
    door.drop_path = "";
    config_suffix = "";
    for (int i = 1; i <= rt::param_count(); ++i) {
        const rt::Text parameter = rt::upper_case(rt::param_str(i));
        const std::string_view text = parameter.view();
        // "/N2" gives letter N and value "2"; the size test keeps a lone "/" from being indexed
        // past its end.
        if (text.size() > 1 && text[0] == '/') apply_option(text[1], text.substr(2));
    }
}
