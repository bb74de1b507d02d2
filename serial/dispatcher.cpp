#include "serial/dispatcher.h"

#include <array>

ComDriver active_driver = driver_internal;
uint8_t selected_port = 1;
bool serial_open_ok = false;
bool bnu_fossil = false;
uint16_t rx_buffer_size = 2048;
uint16_t tx_buffer_size = 2048;

namespace {

std::array<const SerialDriver*, 4> drivers{};

const SerialDriver* active() { return drivers[active_driver]; }

}  // namespace

void serial_reset() {
    active_driver = driver_internal;
    selected_port = 1;
    serial_open_ok = false;
    bnu_fossil = false;
    rx_buffer_size = 2048;
    tx_buffer_size = 2048;
}

void serial_register_driver(ComDriver which, const SerialDriver* driver) { drivers[which] = driver; }

// Without a driver there is no line, and so no carrier.
bool serial_carrier() { return active() && active()->carrier(); }

void serial_send(uint8_t ch) {
    if (active()) active()->send(ch);
}

bool serial_char_ready() { return active() && active()->char_ready(); }

uint8_t serial_receive() { return active() ? active()->receive() : 0; }

void serial_drain() {
    if (active()) active()->drain();
}

void serial_close(uint8_t port) {
    if (active()) active()->close(port);
}
