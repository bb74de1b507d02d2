/*
 * Resets the state, serial and host units before multitasker detection runs.
 */
#include "door/terminal/toolkit_init.h"

#include "door/host/multitasker.h"
#include "door/setup/door_state.h"
#include "serial/dispatcher.h"

void door_toolkit_init() {
    door_state_reset();
    serial_reset();
    host_reset();
    detect_multitasker();
}
