#pragma once
#include <array>
#include <cstdint>

#include "runtime/counted_string.h"

// The one set of port operations the terminal uses; each hands the work to the active
// driver.

enum ComDriver : uint8_t {
    driver_fossil = 0,
    driver_internal = 1,
    driver_digi = 3,
};

extern ComDriver active_driver;
extern uint8_t selected_port;
extern bool serial_open_ok;
extern bool bnu_fossil;
extern uint16_t rx_buffer_size;
extern uint16_t tx_buffer_size;

// Program start: internal driver active, port 1, rings of 2048 bytes, every driver at its
// own start.
void serial_reset();

void serial_select_fossil(rt::Text& identification);
void serial_select_digi(rt::Text& identification);
void serial_select_internal();

void serial_open(uint8_t port);  // sets serial_open_ok
void serial_set_speed(int32_t speed);

// The built-in table of COM1..COM4 addresses and IRQs, and the copy of a table into the
// internal driver.
void serial_default_ports(std::array<uint16_t, 4>& base, std::array<uint8_t, 4>& irq);
void serial_install_ports(const std::array<uint16_t, 4>& base, const std::array<uint8_t, 4>& irq);

// Start-up's port-open step: com_port at the locked or the connect speed; port_open := true.
void door_open_port();

bool serial_carrier();
void serial_send(uint8_t ch);
bool serial_char_ready();
uint8_t serial_receive();  // 0 when nothing is available
void serial_drain();
void serial_close(uint8_t port);
