/*
 * Acts on serial and telnet callers alone: the descriptor number from the drop file goes to the
 * host under the port's index, and both a missing number and a refusal by the host fall through to
 * the one halt at the end.
 */
#include "door/setup/handed_line.h"

#include <string>

#include "door/setup/door_state.h"
#include "door/setup/setup_text.h"
#include "pc/host.h"
#include "runtime/end_reason.h"

void wire_handed_line() {
    if (door.local_mode || (door.comm_type != comm_serial && door.comm_type != comm_telnet)) return;
    // Ports count from 1 and host lines from 0, so COM1 is index 0.
    const int com_index = door.com_port - 1;
    if (pc::line_wired(com_index)) return;  // what the sysop wired wins
    std::string error;
    if (door.comm_handle == no_comm_handle)
        error = "no descriptor's number (line 2 of DOOR32.SYS is a decimal number from 0 up)";
    else if (pc::wire_descriptor_line(com_index, door.comm_handle, door.comm_type == comm_telnet, error))
        return;
    const std::string port = std::to_string(door.com_port);
    rt::halt_with_reason(start_refused_exit_code,
                         "the drop file's COM" + port + " handle: " + error +
                             "; start the door with the caller's connection open on the descriptor the drop file "
                             "names, or wire " +
                             pc::host_setting(pc::backend::HostSetting::com_line, com_index));
}
