/*
 * Identifies the display adapter and shapes the text cursor through BIOS interrupts. Nothing is
 * cached: char_height asks for the adapter kind on each call, and cursor_show derives its scan
 * lines from that height.
 */
#include "door/host/video_adapter.h"

#include "pc/interrupts.h"

namespace {

constexpr uint8_t video_interrupt = 0x10;
constexpr uint8_t equipment_interrupt = 0x11;

// Get EGA information: a BIOS without EGA support returns BX untouched.
pc::Registers ega_information() {
    pc::Registers r;
    r.ax.set_hi(0x12);
    r.bx.w = 0x0010;
    pc::intr(video_interrupt, r);
    return r;
}

void set_cursor_shape(uint16_t shape) {
    pc::Registers r;
    r.ax.set_hi(0x01);
    r.cx.w = shape;
    pc::intr(video_interrupt, r);
}

}  // namespace

bool has_ega_bios() { return ega_information().bx.w != 0x0010; }

VideoAdapterKind video_adapter_kind() {
    if (has_ega_bios()) return ega_information().bx.hi() == 0 ? adapter_ega_color : adapter_ega_mono;
    pc::Registers r;
    pc::intr(equipment_interrupt, r);
    // Bits 4 and 5 of the equipment word hold the initial video mode; 3 means monochrome text.
    const uint8_t initial_mode = (r.ax.lo() >> 4) & 0x03;
    return initial_mode == 3 ? adapter_mda : adapter_cga;
}

uint16_t char_height() {
    switch (video_adapter_kind()) {
        case adapter_cga: return 8;
        case adapter_mda: return 14;
        default: {
            pc::Registers r;
            r.ax.w = 0x1130;
            r.bx.w = 0;
            pc::intr(video_interrupt, r);
            return r.cx.w;
        }
    }
}

// Bit 5 of the start line, 20h in the high byte, turns the cursor off.
void cursor_hide() { set_cursor_shape(0x2000); }

void cursor_show() {
    // The cursor fills the bottom two scan lines: height 16 gives 14 and 15, shape 0E0Fh.
    const auto start = static_cast<uint8_t>(char_height() - 2);
    const auto end = static_cast<uint8_t>(char_height() - 1);
    set_cursor_shape(static_cast<uint16_t>(start << 8 | end));
}
