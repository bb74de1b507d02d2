#include "serial/fossil.h"

#include <algorithm>

#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/registers.h"

uint16_t fossil_port = 0;

namespace {

constexpr uint8_t fossil_vector = 0x14;
constexpr uint16_t fossil_signature = 0x1954;
constexpr uint16_t extended_speed_marker = 0x69DC;
constexpr uint16_t info_record_bytes = 19;
constexpr size_t identification_max = 62;
constexpr uint8_t eight_none_one = 0x03;

// fossil_info: the driver fills it at info_segment:0, where a far pointer can reach it.
uint16_t info_segment = 0;

uint16_t info_word(uint16_t offset) {
    return static_cast<uint16_t>(*pc::memory_at(info_segment, offset) |
                                 *pc::memory_at(info_segment, static_cast<uint16_t>(offset + 1)) << 8);
}

pc::Registers fossil_call(uint8_t function, pc::Registers r = {}) {
    r.ax.set_hi(function);
    r.dx.w = fossil_port;
    pc::intr(fossil_vector, r);
    return r;
}

pc::Registers status() { return fossil_call(0x03); }

uint8_t classic_rate_code(int32_t speed) {
    switch (speed) {
        case 300: return 2;
        case 600: return 3;
        case 1200: return 4;
        case 2400: return 5;
        case 4800: return 6;
        case 9600: return 7;
        default: break;
    }
    if (speed >= 19201 && speed <= 38400) return 1;
    return 0;  // 9601 to 19200, and every speed without a code of its own
}

// AL: the rate code in bits 7-5 over 8 data bits, no parity, 1 stop bit.
void set_line(uint8_t rate_code, bool marked) {
    pc::Registers r;
    r.ax.set_lo(static_cast<uint8_t>(rate_code << 5 | eight_none_one));
    if (marked) {
        r.bx.w = extended_speed_marker;
        r.cx.w = extended_speed_marker;
    }
    fossil_call(0x00, r);
}

}  // namespace

// Runs after the machine's start, which gives the far arena back.
void fossil_reset() {
    fossil_port = 0;
    info_segment = pc::far_allocate(info_record_bytes);
    std::fill_n(pc::memory_at(info_segment, 0), info_record_bytes, uint8_t{0});
}

void fossil_send(uint8_t ch) {
    pc::Registers r;
    r.ax.set_lo(ch);
    fossil_call(0x01, r);
}

bool fossil_char_ready() { return status().ax.hi() & 0x01; }

bool fossil_receive(uint8_t& ch) {
    ch = 0;
    if (!fossil_char_ready()) return false;
    ch = fossil_call(0x02).ax.lo();
    return true;
}

bool fossil_carrier() { return status().ax.lo() & 0x80; }

bool fossil_init() {
    pc::Registers r;
    r.bx.w = 0;
    return fossil_call(0x04, r).ax.w == fossil_signature;
}

void fossil_deinit() { fossil_call(0x05); }
void fossil_flush_output() { fossil_call(0x08); }
void fossil_purge_output() { fossil_call(0x09); }
void fossil_purge_input() { fossil_call(0x0A); }

// The plain call has only the eight classic codes, so the fast speeds borrow those of 300,
// 600 and 1200.
void fossil_set_speed(int32_t speed) {
    uint8_t code = classic_rate_code(speed);
    if (speed > 76800)
        code = 4;
    else if (speed > 57600)
        code = 3;
    else if (speed > 38400)
        code = 2;
    set_line(code, false);
}

// BNU reads codes 011 and 100 as 57600 and 115200 when BX and CX carry its marker.
void fossil_set_speed_bnu(int32_t speed) {
    if (speed > 38400)
        set_line(speed > 57600 ? 4 : 3, true);
    else
        set_line(classic_rate_code(speed), false);
}

FossilBufferSizes fossil_driver_info(rt::Text& identification) {
    pc::Registers r;
    r.cx.w = info_record_bytes;
    r.es = info_segment;
    r.di = 0;
    fossil_call(0x1B, r);

    const uint16_t text_offset = info_word(4);
    const uint16_t text_segment = info_word(6);
    identification = "";
    for (size_t i = 0; i < identification_max; ++i) {
        const auto c = static_cast<char>(*pc::memory_at(text_segment, static_cast<uint16_t>(text_offset + i)));
        identification.append(c);
        if (c == 0) break;
    }
    return {info_word(8), info_word(10), info_word(12), info_word(14)};
}
