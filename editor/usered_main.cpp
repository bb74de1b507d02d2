/*
 * Brings up the console, file mode and door toolkit before handing over to usered_main.
 */
#include "editor/usered_main.h"

#include "door/terminal/toolkit_init.h"
#include "editor/record_browser.h"
#include "runtime/console.h"
#include "runtime/files.h"

void usered_program() {
    rt::console_start();
    rt::file_mode = 2;
    door_toolkit_init();
    usered_main();
}
