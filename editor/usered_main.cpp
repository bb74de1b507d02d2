#include "editor/usered_main.h"

#include "door/host/multitasker.h"
#include "door/setup/door_state.h"
#include "editor/record_browser.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "serial/dispatcher.h"

void usered_program() {
    rt::console_start();
    rt::file_mode = 2;
    door_state_reset();
    serial_reset();
    detect_multitasker();
    usered_main();
}
