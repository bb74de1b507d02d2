#include "door/setup/logon.h"

#include "door/setup/door_state.h"

void maintenance_logon() {
    door.local_mode = true;
    door.user_first = "SYSTEM";
    door.user_last = "MAINTENANCE";
    door.minutes_left = 120;
    door.graphics_mode = graphics_ansi_color;
}
