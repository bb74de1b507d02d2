#pragma once
#include <cstdint>

#include "runtime/counted_string.h"

// The layer over Digi's resident driver for its multiport boards on int 14h; no buffers of
// its own.

extern uint16_t digi_port;  // passed in DX with every call
extern bool digi_tx_ready;  // the transmitter was last reported ready

void digi_reset();  // program start: port 0, transmitter not ready

bool digi_open();
void digi_close();
bool digi_char_ready();
bool digi_receive(uint8_t& ch);  // ch stays 0 and the result is false on nothing or an error
void digi_send(uint8_t ch);
bool digi_carrier();
void digi_set_speed();
void digi_flush_output();
void digi_identify(rt::Text& text);
