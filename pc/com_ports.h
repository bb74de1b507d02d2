#pragma once
#include <array>
#include <cstdint>

namespace pc {

// Where a PC's four serial ports sit, COM1..COM4: the UART's I/O base address and the IRQ
// line it is wired to. COM1 and COM3 share IRQ 4, COM2 and COM4 IRQ 3.
constexpr std::array<uint16_t, 4> com_port_base = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::array<uint8_t, 4> com_port_irq = {4, 3, 4, 3};

}  // namespace pc
