/*
 * Moves bytes between a resident driver's buffers and its line, and builds the driver's status
 * byte and waits on top of that. The service function makes a single pass with no idle wait of its
 * own; the wait functions alternate it with idle waits until the transmit buffer is as they need
 * it.
 */
#include "pc/resident_port.h"

#include <algorithm>
#include <array>

#include "pc/idle.h"
#include "pc/installed_backends.h"

namespace pc {

size_t rx_free(const ResidentPort& port) { return resident_rx_buffer_bytes - port.rx.size(); }
size_t tx_free(const ResidentPort& port) { return resident_tx_buffer_bytes - port.tx.size(); }

void resident_port_service(ResidentPort& port, backend::Line& line) {
    std::array<uint8_t, 512> chunk;
    while (!port.tx.empty()) {
        const size_t count = std::min(chunk.size(), port.tx.size());
        std::copy_n(port.tx.begin(), count, chunk.begin());
        const size_t taken = line.write(chunk.data(), count);
        // What the line did not take stays at the front, so the order holds and the next pass
        // resumes there.
        port.tx.erase(port.tx.begin(), port.tx.begin() + static_cast<std::ptrdiff_t>(taken));
        if (taken < count) break;
    }
    while (rx_free(port) > 0) {
        const size_t got = line.read(chunk.data(), std::min(chunk.size(), rx_free(port)));
        port.rx.insert(port.rx.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (got == 0) break;
    }
}

uint8_t resident_line_status(const ResidentPort& port) {
    uint8_t status = 0;
    if (!port.rx.empty()) status |= 0x01;
    if (tx_free(port) > 0) status |= 0x20;
    if (port.tx.empty()) status |= 0x40;
    return status;
}

void resident_wait_tx_room(ResidentPort& port, backend::Line& line) {
    resident_port_service(port, line);
    while (tx_free(port) == 0) {
        idle_wait();
        resident_port_service(port, line);
    }
}

void resident_wait_tx_empty(ResidentPort& port, backend::Line& line) {
    constexpr uint64_t bits_per_character = 10;
    // At 9600 bits/s this is 2 * 2048 * 10 * 1000 / 9600 + 1000 = 5266 ms. The rate must not be
    // zero.
    const uint64_t limit_ms = 2 * resident_tx_buffer_bytes * bits_per_character * 1000 / port.bits_per_second + 1000;
    const uint64_t end = clock().monotonic_ms() + limit_ms;
    resident_port_service(port, line);
    while (!port.tx.empty() && line.carrier()) {
        const uint64_t now = clock().monotonic_ms();
        // Returning here also keeps end - now above zero for the wait below.
        if (now >= end) return;
        idle_wait(static_cast<uint32_t>(end - now));
        resident_port_service(port, line);
    }
}

void resident_note_status_poll(const ResidentPort& port) {
    if (port.rx.empty() || tx_free(port) == 0) note_input_poll();
}

}  // namespace pc
