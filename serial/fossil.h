#pragma once
#include <cstdint>

#include "runtime/counted_string.h"

// The thin layer over a resident FOSSIL on int 14h; the FOSSIL's buffers are the only ones.

extern uint16_t fossil_port;  // passed in DX with every call; 0 = COM1

void fossil_reset();  // program start: port 0

void fossil_send(uint8_t ch);
bool fossil_char_ready();
bool fossil_receive(uint8_t& ch);  // ch is 0 and the result false when nothing was waiting
bool fossil_carrier();
bool fossil_init();  // true when the driver answered with its signature
void fossil_deinit();
void fossil_flush_output();
void fossil_purge_output();
void fossil_purge_input();
void fossil_set_speed(int32_t speed);
void fossil_set_speed_bnu(int32_t speed);

struct FossilBufferSizes {
    uint16_t rx_size, rx_free, tx_size, tx_free;
};
FossilBufferSizes fossil_driver_info(rt::Text& identification);
