/*
 * Answers int 14h calls, with the function in AH and the port in DX, out of per-port buffers that
 * stand between the program and the line. Every call for a port with a line first moves waiting
 * bytes both ways, so the answer rests on current data, and an idle hook does the same between
 * calls. Installation resets the ports and copies the ID string into machine memory before it
 * takes the vector, so the handler finds its state ready.
 */
#include "pc/resident_fossil.h"

#include <algorithm>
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

constexpr uint16_t signature = 0x1954;
constexpr uint8_t interface_revision = 5;
constexpr uint8_t driver_revision = 1;
constexpr uint8_t highest_function = 0x1B;
constexpr uint16_t extended_speed_marker = 0x69DC;
constexpr uint8_t always_set_modem_bit = 0x08;
constexpr uint8_t info_record_bytes = 19;

struct FossilPort {
    ResidentPort buffers;
    uint8_t line_parameters = 0xE3;  // 9600 bits/s, 8N1 until the program sets them
};

std::array<FossilPort, 4> ports;
uint16_t id_segment = 0;
bool extended_speeds = false;

// Rate codes of AL bits 7-5: 19200, 38400, 300, 600, 1200, 2400, 4800, 9600.
constexpr std::array<uint32_t, 8> rates{19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// The code is the top three bits of AL, so it always fits the table: AL = E3h gives 7, which is
// 9600. With the marker and extended speeds on, AL = 83h gives code 4 and so 115200 instead of
// 1200.
uint32_t rate_of(uint8_t code, bool marked) {
    if (marked && extended_speeds) {
        if (code == 3) return 57600;
        if (code == 4) return 115200;
    }
    return rates[code];
}

bool contains_bnu(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper.find("BNU") != std::string::npos;
}

// The line status goes in AH and the modem bits in AL: with both buffers empty and a carrier
// present the result is 6088h.
uint16_t status_word(const FossilPort& port, backend::Line& line) {
    uint8_t modem = always_set_modem_bit;
    if (line.carrier()) modem |= 0x80;
    return static_cast<uint16_t>(resident_line_status(port.buffers) << 8 | modem);
}

// A port the BBS set up before the door runs has DTR on; a door that only purges it finds it
// that way.
void raise_dtr(FossilPort& port, backend::Line& line) {
    if (port.buffers.dtr) return;
    line.set_dtr(true);
    port.buffers.dtr = true;
}

// Low byte first, as the program's CPU reads words: 4096 is stored as 00h, 10h.
void put_word(uint8_t* record, size_t at, size_t value) {
    record[at] = static_cast<uint8_t>(value & 0xFF);
    record[at + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
}

void answer_driver_information(Registers& r, const FossilPort& port) {
    std::array<uint8_t, info_record_bytes> record{};
    put_word(record.data(), 0, info_record_bytes);
    record[2] = interface_revision;
    record[3] = driver_revision;
    put_word(record.data(), 4, 0);
    put_word(record.data(), 6, id_segment);
    put_word(record.data(), 8, resident_rx_buffer_bytes);
    put_word(record.data(), 10, rx_free(port.buffers));
    put_word(record.data(), 12, resident_tx_buffer_bytes);
    put_word(record.data(), 14, tx_free(port.buffers));
    record[16] = 80;
    record[17] = 25;
    record[18] = port.line_parameters;
    // CX is the size of the caller's buffer, so a shorter one gets a truncated record: CX = 10
    // copies ten bytes and returns AX = 10.
    const size_t count = std::min<size_t>(r.cx.w, record.size());
    // The cast makes the offset wrap within the segment at ES, as 16-bit addressing does.
    for (size_t i = 0; i < count; ++i) *memory_at(r.es, static_cast<uint16_t>(r.di + i)) = record[i];
    r.ax.w = static_cast<uint16_t>(count);
}

void resident_fossil_service(Registers& r) {
    // A port the driver was not set up for gets no answer, so its init shows no signature.
    if (r.dx.w >= ports.size()) return;
    backend::Line* line = pc::line(r.dx.w);
    if (!line) return;
    FossilPort& port = ports[r.dx.w];
    resident_port_service(port.buffers, *line);
    switch (r.ax.hi()) {
        case 0x00: {  // set line parameters; the line has no framing, only the speed
            // Both registers must hold the marker; otherwise codes 3 and 4 keep their ordinary
            // rates.
            const bool marked = r.bx.w == extended_speed_marker && r.cx.w == extended_speed_marker;
            port.line_parameters = r.ax.lo();
            // The rate is stored as well as given to the line because a flush works out its time
            // limit from it.
            port.buffers.bits_per_second = rate_of(static_cast<uint8_t>(r.ax.lo() >> 5), marked);
            line->set_speed(port.buffers.bits_per_second);
            r.ax.w = status_word(port, *line);
            break;
        }
        case 0x01:  // transmit with wait
            // Waiting first keeps the buffer within its size; one byte more and the unsigned
            // subtraction in tx_free would wrap to a huge number.
            resident_wait_tx_room(port.buffers, *line);
            port.buffers.tx.push_back(r.ax.lo());
            resident_port_service(port.buffers, *line);
            r.ax.w = status_word(port, *line);
            break;
        case 0x02:  // receive with wait
            // There is no time limit here: the call returns only once a character has arrived.
            while (port.buffers.rx.empty()) {
                idle_wait();
                resident_port_service(port.buffers, *line);
            }
            r.ax.w = port.buffers.rx.front();
            port.buffers.rx.pop_front();
            break;
        case 0x03:
            r.ax.w = status_word(port, *line);
            resident_note_status_poll(port.buffers);
            break;
        case 0x04:  // initialise: the port comes up with DTR raised
            line->set_dtr(true);
            port.buffers.dtr = true;
            r.ax.w = signature;
            r.bx.set_lo(highest_function);
            r.bx.set_hi(interface_revision);
            break;
        case 0x05:  // deinitialise: DTR stays as it is, so the caller stays connected
            break;
        case 0x08: resident_wait_tx_empty(port.buffers, *line); break;
        case 0x09:
            raise_dtr(port, *line);
            // The service step above has already offered this output to the line, so only the
            // bytes it did not take are dropped.
            port.buffers.tx.clear();
            break;
        case 0x0A:
            raise_dtr(port, *line);
            // Input the service step has just fetched from the line is dropped too.
            port.buffers.rx.clear();
            break;
        case 0x0C:  // peek
            // FFFFh cannot be mistaken for a character, as those come back as 0000h to 00FFh. The
            // character stays in the buffer for the next receive.
            r.ax.w = port.buffers.rx.empty() ? 0xFFFF : port.buffers.rx.front();
            break;
        case 0x1B: answer_driver_information(r, port); break;
        default: break;
    }
}

// The driver's interrupt side: lines move between calls too.
void resident_fossil_after_idle() {
    for (size_t i = 0; i < ports.size(); ++i)
        if (backend::Line* line = pc::line(static_cast<int>(i))) resident_port_service(ports[i].buffers, *line);
}

}  // namespace

void install_resident_fossil() {
    ports = {};
    const std::string& id = config().fossil_id;
    // Only a driver whose ID contains BNU, in upper or lower case, offers the two extended speeds.
    extended_speeds = contains_bnu(id);
    // One byte more than the text, for the terminating zero.
    id_segment = far_allocate(id.size() + 1);
    std::memcpy(memory_at(id_segment, 0), id.data(), id.size());
    *memory_at(id_segment, static_cast<uint16_t>(id.size())) = 0;
    set_vector(0x14, resident_fossil_service);
    add_idle_hook(resident_fossil_after_idle);
}

}  // namespace pc
