#include "pc/resident_digi.h"

#include <array>
#include <cstring>
#include <string>

#include "pc/idle.h"
#include "pc/installed_backends.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/resident_port.h"

namespace pc {
namespace {

constexpr uint8_t unknown = 0xFF;
constexpr uint8_t time_out = 0x80;

std::array<ResidentPort, 4> ports;
uint16_t name_segment = 0;

uint8_t modem_status(backend::Line& line) {
    uint8_t status = 0;
    if (line.carrier()) status |= 0x80;
    if (line.clear_to_send()) status |= 0x10;
    return status;
}

uint16_t status_word(const ResidentPort& port, backend::Line& line) {
    return static_cast<uint16_t>(resident_line_status(port) << 8 | modem_status(line));
}

void answer_identity(Registers& r) {
    const backend::MachineConfig& c = config();
    switch (r.ax.lo()) {
        case 0xFF:  // the driver's name, zero-terminated, at ES:BX
            r.es = name_segment;
            r.bx.w = 0;
            r.ax.set_hi(0);
            break;
        case 0x01:
            if (!c.digi_knows_version) {
                r.ax.set_hi(unknown);
                break;
            }
            r.bx.w = c.digi_version;
            r.ax.w = c.digi_release;
            break;
        case 0x02:
            if (!c.digi_knows_model) {
                r.ax.set_hi(unknown);
                break;
            }
            r.ax.w = c.digi_model;
            break;
        default: r.ax.set_hi(unknown); break;
    }
}

void resident_digi_service(Registers& r) {
    backend::Line* line = r.dx.w < ports.size() ? pc::line(r.dx.w) : nullptr;
    if (!line) {
        // A port that is not on any board: the open call says so, everything else is ignored.
        if (r.ax.hi() == 0x0C) r.ax.set_hi(unknown);
        return;
    }
    ResidentPort& port = ports[r.dx.w];
    resident_port_service(port, *line);
    switch (r.ax.hi()) {
        case 0x0C:  // open the port: it comes up with DTR raised
            line->set_dtr(true);
            port.dtr = true;
            r.ax.set_hi(0);
            break;
        case 0xF4:  // extended port control; sub-function 00h changes nothing on these lines
        case 0x09:  // the board keeps the speed its configuration gave the port
            r.ax.set_hi(0);
            break;
        case 0x05:  // modem control: AL = 00h reads it into BL
            if (r.ax.lo() != 0x00) {
                r.ax.set_hi(unknown);
                break;
            }
            r.bx.set_lo(port.dtr ? 0x03 : 0x00);
            r.ax.w = status_word(port, *line);
            break;
        case 0x01: {  // transmit into the buffer; a full buffer times out at once
            uint8_t timed_out = 0;
            if (tx_free(port) == 0) {
                timed_out = time_out;
            } else {
                port.tx.push_back(r.ax.lo());
                resident_port_service(port, *line);
            }
            r.ax.set_hi(static_cast<uint8_t>(resident_line_status(port) | timed_out));
            break;
        }
        case 0x02:  // receive; an empty buffer times out at once
            if (port.rx.empty()) {
                r.ax.w = static_cast<uint16_t>((resident_line_status(port) | time_out) << 8);
                break;
            }
            r.ax.set_lo(port.rx.front());
            port.rx.pop_front();
            r.ax.set_hi(resident_line_status(port));
            break;
        case 0x03:
            r.ax.w = status_word(port, *line);
            resident_note_status_poll(port);
            break;
        case 0x06: answer_identity(r); break;
        case 0x11:  // returns once the buffer has gone out
            resident_wait_tx_empty(port, *line);
            r.ax.set_hi(0);
            break;
        default: break;
    }
}

void resident_digi_after_idle() {
    for (size_t i = 0; i < ports.size(); ++i)
        if (backend::Line* line = pc::line(static_cast<int>(i))) resident_port_service(ports[i], *line);
}

}  // namespace

void install_resident_digi() {
    ports = {};
    const std::string& name = config().digi_name;
    name_segment = far_allocate(name.size() + 1);
    std::memcpy(memory_at(name_segment, 0), name.data(), name.size());
    *memory_at(name_segment, static_cast<uint16_t>(name.size())) = 0;
    set_vector(0x14, resident_digi_service);
    add_idle_hook(resident_digi_after_idle);
}

}  // namespace pc
