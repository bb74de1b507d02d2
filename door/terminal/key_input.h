#pragma once
#include <cstdint>
#include <string_view>

// Key input from the caller or the sysop's keyboard, and the toolkit's own ends of a call.

uint8_t door_read_key();
bool door_key_waiting();

// Keys the caller typed that the start-up took from the port: the key waits give them
// before what the port holds, in the order they came.
void keep_typed_keys(std::string_view keys);

uint8_t wait_key();
// While the line behind the opened port waits for its caller to connect: the status row
// (whose time limit waits for the first key wait) and the sysop keys run, and the window's
// bottom row tells the sysop which line waits, and where (the host's word), until the
// caller comes; F10 or ESC end the door as an eject does.
void wait_for_caller();
uint8_t read_local_key();
uint8_t do_sysop_key(int hot_key);

void eject_caller();
