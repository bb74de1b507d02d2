/*
 * Turns each port operation into an int 14h call to the board's driver and reads the answer from
 * the returned registers. Sending and the carrier test also store the transmitter state in
 * digi_tx_ready, which a sender can poll before its next character. The port number in digi_port
 * must be set before a call, since digi_call passes it on.
 */
#include "serial/digi.h"

#include <array>
#include <string>
#include <string_view>

#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/registers.h"

uint16_t digi_port = 0;
bool digi_tx_ready = false;

namespace {

constexpr uint8_t digi_vector = 0x14;
constexpr uint8_t unknown = 0xFF;
constexpr uint8_t receive_errors = 0x80 | 0x08 | 0x04 | 0x02;  // time-out, framing, parity, overrun
constexpr uint8_t transmitter_ready = 0x20;
constexpr size_t name_max = 8;

constexpr std::array<std::string_view, 5> board_models{"COM/Xi", "MC/Xi", "PC/Xe", "PC/Xi", "PC/Xm"};

pc::Registers digi_call(uint8_t function, pc::Registers r = {}) {
    // The function number and the port are filled in last, over whatever the caller's registers
    // held in AH and DX.
    r.ax.set_hi(function);
    r.dx.w = digi_port;
    pc::intr(digi_vector, r);
    return r;
}

pc::Registers digi_call(uint8_t function, uint8_t al) {
    pc::Registers r;
    r.ax.set_lo(al);
    return digi_call(function, r);
}

}  // namespace

void digi_reset() {
    digi_port = 0;
    digi_tx_ready = false;
}

bool digi_open() {
    // Only this first call decides the result; the answers to the two that follow are not looked
    // at.
    const bool opened = digi_call(0x0C).ax.hi() != unknown;
    digi_call(0xF4, uint8_t{0x00});
    digi_call(0x05, uint8_t{0x00});
    // Not ready until the driver says so: a sender waiting on the flag has to call digi_carrier to
    // get it refreshed.
    digi_tx_ready = false;
    return opened;
}

// The toolkit leaves a Digi port open: the board keeps the caller's line as it was.
void digi_close() {}

bool digi_char_ready() { return digi_call(0x03).ax.hi() & 0x01; }

bool digi_receive(uint8_t& ch) {
    ch = 0;
    if (!digi_char_ready()) return false;
    const pc::Registers r = digi_call(0x02);
    // A character that arrived with an error is dropped and ch stays 0, so only the result tells
    // this from a received zero byte.
    if (r.ax.hi() & receive_errors) return false;
    ch = r.ax.lo();
    return true;
}

void digi_send(uint8_t ch) { digi_tx_ready = digi_call(0x01, ch).ax.hi() & transmitter_ready; }

bool digi_carrier() {
    const pc::Registers r = digi_call(0x03);
    digi_tx_ready = r.ax.hi() & transmitter_ready;
    return r.ax.lo() & 0x80;
}

// The board runs each port at the speed its own configuration gives it.
void digi_set_speed() { digi_call(0x09); }

void digi_flush_output() { digi_call(0x11); }

void digi_identify(rt::Text& text) {
    const pc::Registers name = digi_call(0x06, uint8_t{0xFF});
    std::string part;
    for (size_t i = 0; i < name_max; ++i) {
        // The name is read from ES:BX, up to eight characters or through its zero byte; the offset
        // wraps within the segment.
        const auto c = static_cast<char>(*pc::memory_at(name.es, static_cast<uint16_t>(name.bx.w + i)));
        part += c;
        if (c == 0) break;
    }

    // The second version number waits in tail because the model goes in front of it: BX 2, AX 5
    // and model 3 add " Version[2] : PC/Xe5" to the name.
    std::string tail = " ";
    const pc::Registers version = digi_call(0x06, uint8_t{0x01});
    if (version.ax.hi() != unknown) {
        part += " Version[" + std::to_string(version.bx.w) + "] : ";
        tail = std::to_string(version.ax.w);
    }

    pc::Registers model_query;
    model_query.ax.set_lo(0x02);
    model_query.bx.w = 0;
    const pc::Registers model = digi_call(0x06, model_query);
    if (model.ax.hi() != unknown) {
        const uint8_t code = model.ax.lo();
        // Model codes count from 1, so code 1 is the table's first entry; 0 or a code above 5 is
        // shown as its number.
        part += code >= 1 && code <= board_models.size() ? std::string(board_models[code - 1]) : std::to_string(code);
    }

    text = part + tail;
}
