/*
 * Defines the one door record, resets it and names its port.
 */
#include "door/setup/door_state.h"

DoorState door;

void door_state_reset() {
    door = DoorState{};
    door.program_title = "Another Morvik 7.0 Door Game";
}

std::string com_name() { return "COM" + std::to_string(door.com_port); }
