#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/host.h"  // keyboard_holds

namespace pc {

// The BIOS keyboard buffer: key words of (scan code << 8 | character). It holds 15 keys,
// as the BIOS's 16-word ring does; the console's keys wait on the host side until there is
// room, so none is lost.
constexpr size_t keyboard_buffer_keys = 15;

bool keyboard_push(uint16_t key_word);
size_t keyboard_count();

// Moves keys the console gathered into the buffer while there is room.
void keyboard_take_console_keys();

void install_keyboard_bios();  // int 16h: AH=00h read (waits), AH=01h status

}  // namespace pc
