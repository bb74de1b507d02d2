/*
 * Joins one shared fake line to the serial driver under test. caller_on resets the line and picks
 * the port that the other functions then use, so it comes first.
 */
#include "tests/support/caller_line.h"

#include "pc/com_ports.h"
#include "pc/ports.h"
#include "pc/uart_registers.h"
#include "serial/dispatcher.h"
#include "serial/uart_driver.h"

namespace test {
namespace {

FakeLine line;
uint8_t line_port = 1;

}  // namespace

FakeLine& caller() { return line; }

std::array<pc::backend::Line*, 4> caller_on(uint8_t port) {
    line = FakeLine{};
    line_port = port;
    std::array<pc::backend::Line*, 4> lines{};
    lines[port - 1] = &line;
    return lines;
}

void open_caller_port() {
    serial_reset();
    serial_open(line_port);
    serial_set_speed(2400);
}

// The UART takes what the line holds when its line status is read.
void caller_types(std::string_view bytes) {
    line.arrive(bytes);
    pc::port_in(static_cast<uint16_t>(pc::com_port_base[line_port - 1] + pc::uart::line_status));
}

// Ring size minus free room gives the bytes waiting in the ring; those the UART has not taken yet
// are added from the line.
size_t caller_bytes_unread() { return rx_buffer_size - uart_buffer_left(line_port) + line.incoming.size(); }

}  // namespace test
