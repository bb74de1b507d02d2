#pragma once
#include <array>
#include <cstdint>

namespace pc {

// The four serial ports of the machine: 16550 UARTs on the port bus, each wired to the Line
// of its COM port (pc::line). A port without a line shows no carrier, receives nothing and
// drops what it sends.
//
// The wire is instant: a byte written to the transmit holding register leaves at once when
// the line takes it. Received bytes are taken from the line, as many as the receive buffer
// has room for, after every idle wait and when the receive buffer or the line status is
// read; a buffer found full after an idle wait overruns. Nothing is received while DTR is
// off: a modem passes no data to a terminal that is not ready, and a resident driver
// sharing the line keeps its bytes.
struct UartWiring {
    uint16_t base;
    uint8_t irq;
};
constexpr std::array<UartWiring, 4> uart_wiring = {{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};  // COM1..COM4

constexpr uint32_t uart_clock_rate = 115200;  // bits per second at divisor 1

// Claims the UARTs' addresses and hooks them into the idle wait; all registers at their
// power-on values. Called by machine_start.
void install_uarts();

}  // namespace pc
