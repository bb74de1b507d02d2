#include "pc/machine.h"

#include "pc/digi_driver.h"
#include "pc/dos.h"
#include "pc/fossil_driver.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/serial_bios.h"
#include "pc/uart.h"
#include "pc/video.h"

namespace pc {
namespace {

Backends installed;

}  // namespace

void machine_start(const Backends& backends) {
    installed = backends;
    reset_interrupts();
    reset_ports();
    reset_pic();
    reset_memory();
    reset_idle();
    install_video_bios();
    install_keyboard_bios();
    install_dos_services();
    // Only one resident driver can own int 14h; the FOSSIL wins when both are loaded.
    if (installed.config.fossil_loaded)
        install_fossil_driver();
    else if (installed.config.digi_loaded)
        install_digi_driver();
    else
        install_serial_bios();
    install_uarts();
}

backend::Console* console() { return installed.console; }
backend::FileSystem& files() { return *installed.files; }
backend::Clock& clock() { return *installed.clock; }
backend::Waiter& waiter() { return *installed.waiter; }
const backend::MachineConfig& config() { return installed.config; }
backend::Line* line(int com_index) { return com_index >= 0 && com_index < 4 ? installed.lines[com_index] : nullptr; }

bool awaiting_caller(int com_index) {
    backend::Line* l = line(com_index);
    return l && l->awaiting_caller();
}

void present_screen() {
    if (installed.console) installed.console->present(screen_view());
}

}  // namespace pc
