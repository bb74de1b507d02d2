#include "serial/uart_driver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "pc/com_ports.h"
#include "pc/host.h"
#include "pc/interrupts.h"
#include "pc/pic_registers.h"
#include "pc/ports.h"
#include "pc/uart_registers.h"

std::array<uint16_t, 4> uart_base = pc::com_port_base;
std::array<uint8_t, 4> uart_irq = pc::com_port_irq;

namespace {

using namespace pc::uart;
using namespace pc::pic;

constexpr uint8_t ier_in_use = ier_received | ier_line_status | ier_modem_status;
constexpr uint8_t mcr_dtr_rts_out2 = mcr_dtr | mcr_rts | mcr_out2;

constexpr uint32_t bits_per_character = 10;  // start, eight data, stop
constexpr uint32_t fifo_characters = 16;
constexpr uint16_t divisor_before_set_line = 12;  // 9600 bits/s

struct UartPort {
    bool is_open = false;
    uint8_t irq = 0;  // the line taken at open, given back at close
    std::unique_ptr<uint8_t[]> rx_ring, tx_ring;
    uint16_t rx_size = 0, tx_size = 0;
    uint16_t divisor = 0;  // as uart_set_line programmed it; 0 before
    uint16_t rx_write = 0, rx_read = 0, tx_write = 0, tx_read = 0;
    bool rx_empty = true, rx_full = false, tx_empty = true, tx_full = false;
};

std::array<UartPort, 4> ports;
uint8_t saved_ier = 0;
std::array<pc::InterruptHandler, 16> saved_vector{};
bool irq_on_slave = false;
bool slave_hooked = false;

bool in_range(uint8_t port) { return port >= 1 && port <= 4; }

UartPort* open_port(uint8_t port) {
    if (!in_range(port) || !ports[port - 1].is_open) return nullptr;
    return &ports[port - 1];
}

uint8_t in(size_t index, uint16_t offset) { return pc::port_in(static_cast<uint16_t>(uart_base[index] + offset)); }

void out(size_t index, uint16_t offset, uint8_t value) {
    pc::port_out(static_cast<uint16_t>(uart_base[index] + offset), value);
}

// Reading these registers ends whatever condition the UART still holds from before.
void clear_pending_conditions(size_t index) {
    in(index, modem_status);
    in(index, line_status);
    in(index, data_register);
    in(index, interrupt_id);
}

void set_transmit_interrupt(size_t index, bool on) {
    const uint8_t ier = in(index, interrupt_enable);
    out(index, interrupt_enable, static_cast<uint8_t>(on ? ier | ier_transmit_empty : ier & ~ier_transmit_empty));
}

// Off and back on: a transmitter-empty condition that the handler's reading ended is
// raised again.
void retrigger_transmit_interrupt(size_t index) {
    const uint8_t ier = in(index, interrupt_enable);
    out(index, interrupt_enable, static_cast<uint8_t>(ier & ~ier_transmit_empty));
    out(index, interrupt_enable, ier);
}

uint16_t advance(uint16_t position, uint16_t size) { return static_cast<uint16_t>((position + 1) % size); }

uint8_t irq_vector(uint8_t irq) {
    return static_cast<uint8_t>(irq > 7 ? slave_vector_base + (irq - 8) : master_vector_base + irq);
}

bool other_open_port_on(size_t index, uint8_t irq) {
    for (size_t i = 0; i < ports.size(); ++i)
        if (i != index && ports[i].is_open && ports[i].irq == irq) return true;
    return false;
}

void change_mask_bit(uint16_t mask_port, uint8_t bit, bool masked) {
    const uint8_t mask = pc::port_in(mask_port);
    const auto b = static_cast<uint8_t>(1u << bit);
    pc::port_out(mask_port, static_cast<uint8_t>(masked ? mask | b : mask & ~b));
}

void receive_character(size_t index) {
    UartPort& p = ports[index];
    const uint8_t ch = in(index, data_register);
    p.rx_empty = false;
    if (!p.rx_full) {
        p.rx_write = advance(p.rx_write, p.rx_size);
        p.rx_ring[p.rx_write] = ch;
        if (p.rx_write == p.rx_read) p.rx_full = true;
    }
    retrigger_transmit_interrupt(index);
}

void transmit_character(size_t index) {
    UartPort& p = ports[index];
    if (!p.tx_empty) {
        p.tx_read = advance(p.tx_read, p.tx_size);
        out(index, data_register, p.tx_ring[p.tx_read]);
        if (p.tx_read == p.tx_write) p.tx_empty = true;
        p.tx_full = false;
    }
}

// One condition of one port. A UART whose FIFOs were left on adds bits 6-7 to every value
// and reports a character time-out for data below the trigger level; anything else is not
// ours to handle, and the port is passed over for the rest of the scan so that it cannot
// hold the handler.
bool handle_condition(size_t index, uint8_t id) {
    switch (static_cast<uint8_t>(id & ~iir_fifo_bits)) {
        case iir_received:
        case iir_timeout: receive_character(index); return true;
        case iir_transmit_empty: transmit_character(index); [[fallthrough]];
        case iir_modem_status:
            in(index, modem_status);
            set_transmit_interrupt(index, !ports[index].tx_empty);
            return true;
        case iir_line_status:
            in(index, line_status);
            retrigger_transmit_interrupt(index);
            return true;
        default: return false;
    }
}

uint8_t parity_bits(char parity) {
    switch (parity >= 'a' && parity <= 'z' ? parity - 'a' + 'A' : parity) {
        case 'E': return 0x18;
        case 'O': return 0x08;
        case 'M': return 0x28;
        case 'S': return 0x38;
        default: return 0x00;
    }
}

uint8_t line_control_value(uint8_t data_bits, char parity, uint8_t stop_bits) {
    const uint8_t stop = stop_bits == 2 ? 0x04 : 0x00;
    const uint8_t word_length = data_bits >= 5 && data_bits <= 8 ? static_cast<uint8_t>(data_bits - 5) : 3;
    return static_cast<uint8_t>(parity_bits(parity) | stop | word_length);
}

uint16_t divisor_for(int32_t speed) {
    const int32_t bps = std::clamp<int32_t>(speed, 300, 115200);
    return static_cast<uint16_t>(std::lround(2304.0 / (bps / 50.0)));
}

}  // namespace

void uart_reset() {
    uart_base = pc::com_port_base;
    uart_irq = pc::com_port_irq;
    ports = {};
    saved_ier = 0;
    saved_vector.fill(nullptr);
    irq_on_slave = false;
    slave_hooked = false;
}

bool uart_open(uint8_t port, uint16_t rx_size, uint16_t tx_size) {
    if (!in_range(port) || ports[port - 1].is_open) return false;
    const size_t index = port - 1u;
    const uint8_t irq = uart_irq[index];
    // Refused before anything is touched: a line the controllers do not have, or rings the
    // heap cannot give, leave the UART, the controllers and the vectors as they were.
    if (irq > 15 || rx_size == 0 || tx_size == 0) return false;
    std::unique_ptr<uint8_t[]> rx(new (std::nothrow) uint8_t[rx_size]());
    std::unique_ptr<uint8_t[]> tx(new (std::nothrow) uint8_t[tx_size]());
    if (!rx || !tx) return false;

    pc::disable_interrupts();
    saved_ier = in(index, interrupt_enable);
    out(index, interrupt_enable, ier_in_use);
    clear_pending_conditions(index);

    irq_on_slave = irq > 7;
    const uint8_t vector = irq_vector(irq);
    // A second port on a line the driver holds already must not save the driver's own
    // handler as the one to give back.
    if (!other_open_port_on(index, irq)) saved_vector[irq] = pc::get_vector(vector);
    pc::set_vector(vector, uart_interrupt);
    if (irq_on_slave) {
        slave_hooked = true;
        change_mask_bit(master_mask, cascade_irq, false);
        change_mask_bit(slave_mask, static_cast<uint8_t>(irq - 8), false);
    } else {
        change_mask_bit(master_mask, irq, false);
    }

    // OUT2 is what lets the UART's interrupt reach the controller.
    out(index, modem_control, mcr_dtr_rts_out2);

    UartPort& p = ports[index];
    p.rx_size = rx_size;
    p.tx_size = tx_size;
    p.rx_ring = std::move(rx);
    p.tx_ring = std::move(tx);
    p.irq = irq;
    p.divisor = 0;
    p.is_open = true;
    pc::enable_interrupts();
    return true;
}

void uart_set_line(uint8_t port, int32_t speed, uint8_t data_bits, char parity, uint8_t stop_bits) {
    if (!open_port(port)) return;
    const size_t index = port - 1u;
    pc::disable_interrupts();
    const uint16_t divisor = divisor_for(speed);
    ports[index].divisor = divisor;
    const uint8_t lcr = line_control_value(data_bits, parity, stop_bits);

    in(index, line_status);
    in(index, data_register);
    out(index, line_control, lcr);
    out(index, line_control, static_cast<uint8_t>(in(index, line_control) | lcr_dlab));
    out(index, divisor_low, static_cast<uint8_t>(divisor & 0xFF));
    out(index, divisor_high, static_cast<uint8_t>(divisor >> 8));
    out(index, line_control, static_cast<uint8_t>(in(index, line_control) & ~lcr_dlab));
    clear_pending_conditions(index);
    out(index, modem_control, mcr_dtr_rts_out2);
    uart_reset_rings(port, 'B');

    pc::port_out(master_command, non_specific_eoi);
    if (irq_on_slave) pc::port_out(slave_command, non_specific_eoi);
}

void uart_reset_rings(uint8_t port, char which) {
    UartPort* p = open_port(port);
    if (!p) return;
    const size_t index = port - 1u;
    const char w = which >= 'a' && which <= 'z' ? static_cast<char>(which - 'a' + 'A') : which;
    pc::disable_interrupts();
    if (w == 'I' || w == 'B') {
        p->rx_write = 0;
        p->rx_read = 0;
        p->rx_empty = true;
        p->rx_full = false;
        clear_pending_conditions(index);
    }
    if (w == 'O' || w == 'B') {
        p->tx_write = 0;
        p->tx_read = 0;
        p->tx_empty = true;
        p->tx_full = false;
        in(index, interrupt_id);
        in(index, modem_status);
        in(index, line_status);
    }
    pc::enable_interrupts();
}

void uart_close(uint8_t port) {
    UartPort* p = open_port(port);
    if (!p) return;
    const size_t index = port - 1u;
    pc::disable_interrupts();
    out(index, interrupt_enable, saved_ier);
    p->is_open = false;
    // DTR and RTS stay as they are: the caller is not hung up when the door ends.
    if (!other_open_port_on(index, p->irq)) {
        pc::set_vector(irq_vector(p->irq), saved_vector[p->irq]);
        if (p->irq > 7)
            change_mask_bit(slave_mask, static_cast<uint8_t>(p->irq - 8), true);
        else
            change_mask_bit(master_mask, p->irq, true);
    }
    clear_pending_conditions(index);
    p->rx_ring.reset();
    p->tx_ring.reset();
    pc::enable_interrupts();
}

void uart_close_all() {
    for (uint8_t port = 1; port <= 4; ++port)
        if (ports[port - 1].is_open) uart_close(port);
}

uint8_t uart_read(uint8_t port) {
    UartPort* p = open_port(port);
    if (!p) return 0;
    pc::disable_interrupts();
    uint8_t ch = 0;
    if (!p->rx_empty) {
        p->rx_read = advance(p->rx_read, p->rx_size);
        ch = p->rx_ring[p->rx_read];
        p->rx_full = false;
        if (p->rx_read == p->rx_write) p->rx_empty = true;
    }
    pc::enable_interrupts();
    return ch;
}

void uart_write_wait(uint8_t port, uint8_t ch) {
    UartPort* p = open_port(port);
    if (!p) return;
    // Only the handler makes room, so it must be able to run while this waits.
    pc::enable_interrupts();
    while (p->tx_full) pc::idle_wait();
    pc::disable_interrupts();
    p->tx_write = advance(p->tx_write, p->tx_size);
    p->tx_ring[p->tx_write] = ch;
    if (p->tx_write == p->tx_read) p->tx_full = true;
    p->tx_empty = false;
    set_transmit_interrupt(port - 1u, true);
    pc::enable_interrupts();
}

uint16_t uart_buffer_left(uint8_t port) {
    const UartPort* p = open_port(port);
    if (!p || p->rx_full) return 0;
    const int held = ((p->rx_write - p->rx_read) % p->rx_size + p->rx_size) % p->rx_size;
    return static_cast<uint16_t>(p->rx_size - held);
}

// The end of a call waits for what the ring holds to leave, but not for a caller who is
// gone, nor for ever for a UART that never interrupts (an IRQ that is not its own): twice
// the time the whole ring and the FIFO take at the programmed rate, and a second more.
void uart_drain(uint8_t port) {
    const UartPort* p = open_port(port);
    if (!p) return;
    const uint32_t divisor = p->divisor != 0 ? p->divisor : divisor_before_set_line;
    const uint64_t limit_ms =
        2 * uint64_t{p->tx_size + fifo_characters} * bits_per_character * divisor * 1000 / clock_rate + 1000;
    const uint64_t end = pc::clock().monotonic_ms() + limit_ms;
    pc::enable_interrupts();
    while ((!p->tx_empty || (in(port - 1u, interrupt_enable) & ier_transmit_empty)) && uart_carrier(port)) {
        const uint64_t now = pc::clock().monotonic_ms();
        if (now >= end) return;
        pc::idle_wait(static_cast<uint32_t>(end - now));
    }
}

bool uart_carrier(uint8_t port) { return in_range(port) && (in(port - 1u, modem_status) & msr_dcd); }

bool uart_cts_off(uint8_t port) { return in_range(port) && !(in(port - 1u, modem_status) & msr_cts); }

bool uart_tx_busy(uint8_t port) { return in_range(port) && !(in(port - 1u, line_status) & lsr_thr_empty); }

void uart_interrupt(pc::Registers&) {
    bool handled = true;
    while (handled) {
        handled = false;
        for (size_t index = 0; index < ports.size() && !handled; ++index) {
            if (!ports[index].is_open) continue;
            const uint8_t id = in(index, interrupt_id);
            if (!(id & iir_none_pending)) handled = handle_condition(index, id);
        }
    }
    pc::port_out(master_command, non_specific_eoi);
    if (slave_hooked) pc::port_out(slave_command, non_specific_eoi);
}
