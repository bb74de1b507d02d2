#include "pc/machine.h"

#include "pc/dos.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/resident_digi.h"
#include "pc/resident_fossil.h"
#include "pc/serial_bios.h"
#include "pc/uart.h"
#include "pc/video.h"

namespace pc {

void machine_start(const Backends& backends) {
    install_backends(backends);
    reset_interrupts();
    reset_ports();
    reset_pic();
    reset_memory();
    reset_idle();
    install_video_bios();
    install_keyboard_bios();
    install_dos_services();
    // Only one resident driver can own int 14h; the FOSSIL wins when both are loaded.
    if (backends.config.fossil_loaded)
        install_resident_fossil();
    else if (backends.config.digi_loaded)
        install_resident_digi();
    else
        install_serial_bios();
    install_uarts();
}

}  // namespace pc
