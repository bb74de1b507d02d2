/*
 * Obtains the caller from the source that door.drop_kind selects and brings the result into one
 * form. The kind must be settled beforehand, as read_control_file does; run_reader then dispatches
 * on it, and read_drop_file adjusts the fields left in door. port_drop_file_name maps the same
 * kind to a file name without opening anything.
 */
#include "door/setup/drop_file.h"

#include <cstdint>

#include "door/setup/door_state.h"
#include "door/setup/drop_readers.h"
#include "door/setup/logon.h"
#include "runtime/upper_case.h"

namespace {

void run_reader() {
    switch (door.drop_kind) {
        case drop_maintenance: maintenance_logon(); break;
        case drop_local: local_logon(); break;
        case drop_quick:
        case drop_rbbs:
        case drop_dorinfo1: read_dorinfo(); break;
        case drop_pcb12: read_pcboard_old(); break;
        case drop_wwiv: read_chain_txt(); break;
        case drop_pcb15:
        case drop_pcb14: read_pcboard_new(); break;
        case drop_phoenix: read_info_bbs(); break;
        case drop_doorsys: read_door_sys(); break;
        case drop_spitfire: read_sfdoors(); break;
        case drop_2am: read_jumper(); break;
        case drop_tribbs: read_tribbs(); break;
        case drop_door32: read_door32(); break;
        default: break;  // kind 2 has no reader and sets nothing
    }
}

}  // namespace

// With a cap of 120, 150 minutes become 120 and -5 stays -5. The cast back to 16 bits cannot
// overflow, because the cap is then below a value that already fitted.
void read_drop_file() {
    // Cleared first, so a speed from before does not survive a reader that sets none.
    door.connect_speed = 0;
    run_reader();
    door.user_first = rt::upper_case(door.user_first);
    door.user_last = rt::upper_case(door.user_last);
    // True for colour ANSI (3) and RIP (5), false for plain and mono.
    door.ansi_color = door.graphics_mode >= graphics_ansi_color;
    // Signed minutes against an unsigned cap, on their true values: a caller whose time has
    // run out is never given more, and a cap above 32767 never cuts anyone.
    if (int32_t{door.minutes_left} > int32_t{door.max_minutes})
        door.minutes_left = static_cast<int16_t>(door.max_minutes);
}

std::string port_drop_file_name() {
    switch (door.drop_kind) {
        case drop_quick:
        case drop_rbbs:
        case drop_dorinfo1: return dorinfo_file_name();
        case drop_wwiv: return "CHAIN.TXT";
        case drop_pcb15:
        case drop_pcb14: return "PCBOARD.SYS";
        case drop_phoenix: return "INFO.BBS";
        case drop_doorsys: return "DOOR.SYS";
        case drop_spitfire: return "SFDOORS.DAT";
        case drop_2am: return "JUMPER.DAT";
        case drop_tribbs: return "TRIBBS.SYS";
        case drop_door32: return "DOOR32.SYS";
        default: return "";
    }
}
