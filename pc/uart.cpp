#include "pc/uart.h"

#include <array>
#include <cstdint>
#include <deque>

#include "pc/com_ports.h"
#include "pc/idle.h"
#include "pc/installed_backends.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/uart_registers.h"

namespace pc {
namespace {

using namespace uart;

constexpr size_t fifo_size = 16;
constexpr std::array<size_t, 4> trigger_levels = {1, 4, 8, 14};

struct Uart final : PortDevice {
    int com_index = 0;
    uint16_t base = 0;
    uint8_t irq = 0;

    uint8_t ier = 0, lcr = 0, mcr = 0, scr = 0;
    uint16_t divisor = 0;
    uint16_t divisor_given = 0;  // the last one handed to the line as a speed
    bool fifos_on = false;
    size_t trigger_level = 1;
    std::deque<uint8_t> received;
    uint8_t last_received = 0;  // an empty receive buffer reads its last character again
    bool overrun = false;
    std::deque<uint8_t> transmit;  // what the line has not taken yet
    bool transmit_empty_pending = false;
    uint8_t modem_lines = 0;   // MSR bits 4-7
    uint8_t modem_deltas = 0;  // MSR bits 0-3

    backend::Line* wire() const { return line(com_index); }
    size_t holding_size() const { return fifos_on ? fifo_size : 1; }

    uint8_t sample_modem_lines() const {
        backend::Line* l = wire();
        if (!l) return 0;
        // A line is a modem that is switched on: data set ready for as long as it exists.
        return static_cast<uint8_t>(msr_dsr | (l->clear_to_send() ? msr_cts : 0) | (l->carrier() ? msr_dcd : 0));
    }

    void sample_modem() {
        const uint8_t now = sample_modem_lines();
        const uint8_t changed = now ^ modem_lines;
        if (changed & msr_cts) modem_deltas |= msr_delta_cts;
        if (changed & msr_dsr) modem_deltas |= msr_delta_dsr;
        if (changed & msr_dcd) modem_deltas |= msr_delta_dcd;
        modem_lines = now;
    }

    void send_pending() {
        if (transmit.empty()) return;
        backend::Line* l = wire();
        while (!transmit.empty()) {
            const uint8_t byte = transmit.front();
            if (l && l->write(&byte, 1) == 0) return;
            transmit.pop_front();
        }
        transmit_empty_pending = true;
    }

    // Time passes only in the idle wait: a buffer still full after one had nobody reading
    // it while the next character came in, and that one overruns it. The 16550 loses the
    // character in its shift register; a plain holding register is overwritten.
    void receive(bool time_passed) {
        backend::Line* l = wire();
        if (!l || !(mcr & mcr_dtr)) return;
        if (received.size() >= holding_size()) {
            if (!time_passed) return;
            uint8_t byte;
            if (l->read(&byte, 1) == 0) return;
            overrun = true;
            if (!fifos_on) received.back() = byte;
            return;
        }
        uint8_t buffer[fifo_size];
        const size_t got = l->read(buffer, holding_size() - received.size());
        received.insert(received.end(), buffer, buffer + got);
    }

    void poll(bool time_passed) {
        send_pending();
        sample_modem();
        receive(time_passed);
    }

    uint8_t pending_interrupt() const {
        if ((ier & ier_line_status) && overrun) return iir_line_status;
        if ((ier & ier_received) && !received.empty())
            return fifos_on && received.size() < trigger_level ? iir_timeout : iir_received;
        if ((ier & ier_transmit_empty) && transmit_empty_pending) return iir_transmit_empty;
        if ((ier & ier_modem_status) && modem_deltas) return iir_modem_status;
        return iir_none_pending;
    }

    bool asserting() const { return (mcr & mcr_out2) && pending_interrupt() != iir_none_pending; }

    void update_irq() const;

    void give_speed() {
        if (divisor == 0 || divisor == divisor_given) return;
        divisor_given = divisor;
        if (backend::Line* l = wire()) l->set_speed(clock_rate / divisor);
    }

    void write_fifo_control(uint8_t value) {
        const bool on = value & fcr_enable;
        if (on != fifos_on) {
            // Switching the FIFOs on or off empties them.
            received.clear();
            if (!transmit.empty()) {
                transmit.clear();
                transmit_empty_pending = true;
            }
        }
        fifos_on = on;
        if (!on) return;
        if (value & fcr_clear_receive) received.clear();
        if ((value & fcr_clear_transmit) && !transmit.empty()) {
            transmit.clear();
            transmit_empty_pending = true;
        }
        trigger_level = trigger_levels[value >> 6];
    }

    uint8_t read_register(uint16_t offset) {
        switch (offset) {
            case data_register:
                if (lcr & lcr_dlab) return static_cast<uint8_t>(divisor & 0xFF);
                if (!received.empty()) {
                    last_received = received.front();
                    received.pop_front();
                }
                poll(false);
                return last_received;
            case interrupt_enable: return (lcr & lcr_dlab) ? static_cast<uint8_t>(divisor >> 8) : ier;
            case interrupt_id: {
                const uint8_t id = pending_interrupt();
                if (id == iir_transmit_empty) transmit_empty_pending = false;
                return static_cast<uint8_t>(id | (fifos_on ? iir_fifo_bits : 0));
            }
            case line_control: return lcr;
            case modem_control: return mcr;
            case line_status: {
                poll(false);
                const auto value =
                    static_cast<uint8_t>((received.empty() ? 0 : lsr_data_ready) | (overrun ? lsr_overrun : 0) |
                                         (transmit.empty() ? lsr_thr_empty | lsr_transmitter_empty : 0));
                overrun = false;
                return value;
            }
            case modem_status: {
                sample_modem();
                const auto value = static_cast<uint8_t>(modem_lines | modem_deltas);
                modem_deltas = 0;
                return value;
            }
            default: return scr;
        }
    }

    void write_register(uint16_t offset, uint8_t value) {
        switch (offset) {
            case data_register:
                if (lcr & lcr_dlab) {
                    divisor = static_cast<uint16_t>((divisor & 0xFF00) | value);
                    return;
                }
                // Writing the holding register ends the THR-empty interrupt; the wire then takes
                // the byte and empties it again, a fresh edge.
                transmit_empty_pending = false;
                update_irq();
                // A byte written while the line still holds back a full buffer is lost, as on
                // the chip.
                if (transmit.size() < holding_size()) transmit.push_back(value);
                send_pending();
                return;
            case interrupt_enable:
                if (lcr & lcr_dlab) {
                    divisor = static_cast<uint16_t>((divisor & 0x00FF) | (value << 8));
                    return;
                }
                ier = value & 0x0F;
                if ((ier & ier_transmit_empty) && transmit.empty()) transmit_empty_pending = true;
                return;
            case fifo_control: write_fifo_control(value); return;
            case line_control: {
                // The new rate is given to the line when the divisor latch is closed, so that the
                // half-written divisor between its two bytes never reaches it.
                const bool closing = (lcr & lcr_dlab) && !(value & lcr_dlab);
                lcr = value;
                if (closing) give_speed();
                return;
            }
            case modem_control: {
                const uint8_t before = mcr;
                mcr = value & mcr_bits;
                if ((before ^ mcr) & mcr_dtr)
                    if (backend::Line* l = wire()) l->set_dtr(mcr & mcr_dtr);
                return;
            }
            case scratch: scr = value; return;
            default: return;  // line and modem status are read-only
        }
    }

    uint8_t port_read(uint16_t address) override {
        const uint8_t value = read_register(static_cast<uint16_t>(address - base));
        update_irq();
        return value;
    }

    void port_write(uint16_t address, uint8_t value) override {
        write_register(static_cast<uint16_t>(address - base), value);
        update_irq();
    }
};

std::array<Uart, 4> uarts;
std::array<bool, 16> irq_driven{};  // the level the UARTs last put on each IRQ line

// COM1 and COM3 (COM2 and COM4) share a line: it is high while either asks. It is driven
// only on a change, so a quiet UART leaves the line alone.
void Uart::update_irq() const {
    bool level = false;
    for (const Uart& u : uarts)
        if (u.irq == irq && u.asserting()) level = true;
    if (level == irq_driven[irq]) return;
    irq_driven[irq] = level;
    pic_set_line(irq, level);
}

void poll_lines() {
    for (Uart& u : uarts) {
        u.poll(true);
        u.update_irq();
    }
}

}  // namespace

void install_uarts() {
    irq_driven.fill(false);
    for (int i = 0; i < 4; ++i) {
        Uart& u = uarts[i];
        u = Uart{};
        u.com_index = i;
        u.base = com_port_base[i];
        u.irq = com_port_irq[i];
        u.modem_lines = u.sample_modem_lines();
        claim_ports(u.base, register_count, &u);
    }
    add_idle_hook(poll_lines);
}

}  // namespace pc
