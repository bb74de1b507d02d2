/*
 * Reports through local_write_line which multitasker was found and, when use_fossil or use_digi is
 * set, the driver's identification text. multitasker_kind and both flags must be set before the
 * call, since nothing here detects them.
 */
#include "door/terminal/environment_report.h"

#include "door/host/multitasker.h"
#include "door/setup/door_state.h"
#include "door/terminal/output.h"

namespace {

std::string_view multitasker_message(uint8_t kind) {
    switch (kind) {
        case multitasker_desqview: return "DESQview Detected";
        case multitasker_windows: return "Windows 3.xx Detected";
        case multitasker_os2: return "OS/2 Detected";
        case multitasker_windows_nt: return "Win/NT Detected";
        case multitasker_dos5_network: return "Dos 5.0 with Network Detected";
        case multitasker_dos5: return "Dos 5.0+ Detected";
        // A kind without a case above is reported as none found.
        default: return "No Multiplexer Detected";
    }
}

}  // namespace

void show_environment(std::string_view driver_id) {
    door_set_colors(2, 0);
    local_write_line(multitasker_message(multitasker_kind));
    if (door.use_fossil || door.use_digi) {
        door_set_fg(10);
        local_write_line(driver_id);
    }
    door_set_colors(7, 0);
    door_give_slice();
}
