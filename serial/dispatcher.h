#pragma once
#include <cstdint>

// The one set of port operations the terminal uses; each hands the work to the active
// driver.

enum ComDriver : uint8_t {
    driver_fossil = 0,
    driver_internal = 1,
    driver_digi = 3,
};

// What a driver offers the dispatcher.
struct SerialDriver {
    bool (*open)(uint8_t port);
    void (*set_speed)(int32_t speed);
    void (*send)(uint8_t ch);
    uint8_t (*receive)();
    bool (*char_ready)();
    bool (*carrier)();
    void (*drain)();
    void (*close)(uint8_t port);
};

extern ComDriver active_driver;
extern uint8_t selected_port;
extern bool serial_open_ok;
extern bool bnu_fossil;
extern uint16_t rx_buffer_size;
extern uint16_t tx_buffer_size;

// Program start: internal driver active, port 1, rings of 2048 bytes.
void serial_reset();

// A driver makes itself available under its ComDriver value.
void serial_register_driver(ComDriver which, const SerialDriver* driver);

bool serial_carrier();
void serial_send(uint8_t ch);
bool serial_char_ready();
uint8_t serial_receive();  // 0 when nothing is available
void serial_drain();
void serial_close(uint8_t port);
