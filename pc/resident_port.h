#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "pc/backend/line.h"

namespace pc {

// One port of a resident serial driver (FOSSIL or Digi): the driver's own receive and
// transmit buffers between the program and the line of the COM port it serves.
constexpr size_t resident_rx_buffer_bytes = 4096;
constexpr size_t resident_tx_buffer_bytes = 2048;
// A port's rate until the program sets one; a Digi board keeps the one its configuration
// gave the port.
constexpr uint32_t resident_default_bps = 9600;

struct ResidentPort {
    std::deque<uint8_t> rx;
    std::deque<uint8_t> tx;
    bool dtr = false;
    uint32_t bits_per_second = resident_default_bps;
};

size_t rx_free(const ResidentPort& port);
size_t tx_free(const ResidentPort& port);

// What the driver's interrupt side does between two calls: hands held output to the line
// and takes the line's input, as far as the buffers allow.
void resident_port_service(ResidentPort& port, backend::Line& line);

// The driver's line-status byte: bit 0 data ready, bit 5 room in the transmit buffer,
// bit 6 transmit buffer empty.
uint8_t resident_line_status(const ResidentPort& port);

// Waits in the host's idle wait, never on the CPU, until the transmit buffer has room
// (send) or is empty (flush). A flush also ends when the carrier is gone, and after twice
// the time the whole buffer takes at the port's rate and a second more, so that a caller
// who stopped reading cannot hold the end of a call.
void resident_wait_tx_room(ResidentPort& port, backend::Line& line);
void resident_wait_tx_empty(ResidentPort& port, backend::Line& line);

// A status call that finds nothing to do is a program polling: the machine idles for it
// after a run of them, so the line's buffers move even while the program spins on status.
void resident_note_status_poll(const ResidentPort& port);

}  // namespace pc
