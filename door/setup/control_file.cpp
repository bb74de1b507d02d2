#include "door/setup/control_file.h"

#include "door/setup/door_state.h"

void set_control_file_defaults() {
    door.max_minutes = 999;
    door.local_color = true;
    door.sysop_first = "JORVE";
    door.sysop_last = "MALTRY";
    door.bbs_name = "The Quillhaven BBS";
    door.pause_code = "@PAUSE@";
    door.drop_kind = drop_local;
    door.status_enabled = true;
    door.bios_video = false;
    door.color_code_one = false;
    door.keep_network_idle = false;
    door.local_screen_off = false;
    door.use_fossil = false;
    door.use_digi = false;
    door.locked_speed = 0;
}
