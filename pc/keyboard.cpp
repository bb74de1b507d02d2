/*
 * Keeps the keyboard buffer as a ring and serves int 16h from it. Both services first pull in the
 * console's keys; a read then idles until a key comes, while an empty status call counts towards
 * idling.
 */
#include "pc/keyboard.h"

#include <array>

#include "pc/idle.h"
#include "pc/installed_backends.h"
#include "pc/interrupts.h"

namespace pc {
namespace {

std::array<uint16_t, keyboard_buffer_keys> ring{};
// The next free slot is (head + count) % 15: with head 13 and count 4, slot 2.
size_t head = 0, count = 0;
bool console_key_held = false;
uint16_t held_key = 0;  // a key the console gave while the buffer was full

// The caller must see that count is not zero, or it would wrap.
uint16_t pop() {
    const uint16_t key = ring[head];
    head = (head + 1) % ring.size();
    --count;
    return key;
}

void keyboard_bios(Registers& r) {
    switch (r.ax.hi()) {
        case 0x00:
        case 0x10:  // read a key, waiting for one
            keyboard_take_console_keys();
            // The wait can also end for line input, hence the loop.
            while (count == 0) {
                idle_wait();
                keyboard_take_console_keys();
            }
            r.ax.w = pop();
            break;
        case 0x01:
        case 0x11:  // is a key waiting? ZF set when not
            keyboard_take_console_keys();
            if (count == 0) {
                r.flags |= flag_zero;
                // A key arriving during this idle shows at the next status call, since ZF is
                // already set.
                note_input_poll();
            } else {
                r.flags = static_cast<uint16_t>(r.flags & ~flag_zero);
                r.ax.w = ring[head];
            }
            break;
        default: break;
    }
}

}  // namespace

bool keyboard_push(uint16_t key_word) {
    if (count == ring.size()) return false;
    ring[(head + count) % ring.size()] = key_word;
    ++count;
    return true;
}

size_t keyboard_count() { return count; }

bool keyboard_holds(uint8_t character) {
    for (size_t i = 0; i < count; ++i)
        if ((ring[(head + i) % ring.size()] & 0xFF) == character) return true;
    return false;
}

void keyboard_take_console_keys() {
    backend::Console* c = console();
    if (!c) return;
    for (;;) {
        if (!console_key_held) {
            if (!c->next_key(held_key)) return;
            console_key_held = true;
        }
        // When the ring is full the key stays held and goes in first next time, keeping the order.
        if (!keyboard_push(held_key)) return;
        console_key_held = false;
    }
}

void install_keyboard_bios() {
    ring.fill(0);
    head = count = 0;
    console_key_held = false;
    set_vector(0x16, keyboard_bios);
}

}  // namespace pc
