/*
 * Puts a handler on int 14h that changes AH alone, whatever the function.
 */
#include "pc/serial_bios.h"

#include "pc/interrupts.h"

namespace pc {
namespace {

constexpr uint8_t no_such_port = 0xFF;

void serial_bios(Registers& r) { r.ax.set_hi(no_such_port); }

}  // namespace

void install_serial_bios() { set_vector(0x14, serial_bios); }

}  // namespace pc
