#include "door/setup/handed_line.h"

#include "door/setup/door_state.h"
#include "pc/installed_backends.h"
#include "runtime/program.h"

void wire_handed_line() {
    if (door.local_mode || (door.comm_type != comm_serial && door.comm_type != comm_telnet)) return;
    const int com_index = door.com_port - 1;
    if (pc::line(com_index)) return;  // what the sysop wired wins
    if (!pc::wire_descriptor_line(com_index, door.comm_handle, door.comm_type == comm_telnet))
        rt::halt(line_refused_exit_code);
}
