#include "pc/pic.h"

#include "pc/pic_registers.h"
#include "pc/ports.h"

namespace pc {
namespace {

struct Controller final : PortDevice {
    uint16_t command_port = 0;
    uint8_t irr = 0, isr = 0, imr = 0, vector_base = 0;
    uint8_t line_levels = 0;
    int init_words_left = 0;  // ICW2..ICW4 still expected on the data port
    bool expect_icw4 = false;
    bool single = false;
    bool read_isr = false;  // OCW3 selects what the command port reads

    // Lowest-numbered bit = highest priority (fully nested mode).
    static int highest(uint8_t bits) {
        for (int i = 0; i < 8; ++i)
            if (bits & (1u << i)) return i;
        return -1;
    }
    int deliverable(uint8_t requests) const {
        const int req = highest(requests & static_cast<uint8_t>(~imr));
        if (req < 0) return -1;
        const int serving = highest(isr);
        if (serving >= 0 && serving <= req) return -1;
        return req;
    }

    uint8_t port_read(uint16_t address) override {
        if (address == command_port) return read_isr ? isr : irr;
        return imr;
    }

    void port_write(uint16_t address, uint8_t value) override {
        if (address == command_port) {
            if (value & 0x10) {  // ICW1 starts initialisation
                imr = 0;
                isr = 0;
                irr = 0;
                read_isr = false;
                single = value & 0x02;
                expect_icw4 = value & 0x01;
                init_words_left = 1 + (single ? 0 : 1) + (expect_icw4 ? 1 : 0);
                init_stage = 2;
            } else if (value & 0x08) {  // OCW3
                if ((value & 0x02) != 0) read_isr = value & 0x01;
            } else {  // OCW2
                const uint8_t kind = value >> 5;
                if (kind == 1 || kind == 5) {  // non-specific EOI (with or without rotation)
                    const int serving = highest(isr);
                    if (serving >= 0) isr = static_cast<uint8_t>(isr & ~(1u << serving));
                } else if (kind == 3 || kind == 7) {  // specific EOI
                    isr = static_cast<uint8_t>(isr & ~(1u << (value & 7)));
                }
            }
            return;
        }
        if (init_words_left > 0) {
            if (init_stage == 2) vector_base = value & 0xF8;
            // ICW3 (cascade wiring) and ICW4 (8086 mode) have no effect on this model.
            --init_words_left;
            ++init_stage;
            if (init_stage == 3 && single) ++init_stage;
            return;
        }
        imr = value;  // OCW1
    }

    int init_stage = 0;
};

Controller master, slave;
using pic::cascade_irq;

}  // namespace

void pic_set_line(uint8_t irq, bool level) {
    // The master's IRQ 2 input is wired to the slave's output; no device line drives it.
    if (irq == cascade_irq || irq > 15) return;
    Controller& c = irq < 8 ? master : slave;
    const uint8_t bit = static_cast<uint8_t>(1u << (irq & 7));
    const bool was = c.line_levels & bit;
    if (level) {
        c.line_levels |= bit;
        if (!was) c.irr |= bit;
    } else {
        c.line_levels = static_cast<uint8_t>(c.line_levels & ~bit);
        c.irr = static_cast<uint8_t>(c.irr & ~bit);  // a request withdrawn before it was taken
    }
}

int pic_acknowledge() {
    // Asked at every port access: nothing requested is the common answer.
    if (master.irr == 0 && slave.irr == 0) return -1;
    const bool slave_output = slave.deliverable(slave.irr) >= 0;
    const uint8_t master_requests = static_cast<uint8_t>(master.irr | (slave_output ? 1u << cascade_irq : 0u));
    const int irq = master.deliverable(master_requests);
    if (irq < 0) return -1;
    master.isr |= static_cast<uint8_t>(1u << irq);
    if (irq != cascade_irq) {
        master.irr = static_cast<uint8_t>(master.irr & ~(1u << irq));
        return master.vector_base + irq;
    }
    const int sirq = slave.deliverable(slave.irr);
    slave.isr |= static_cast<uint8_t>(1u << sirq);
    slave.irr = static_cast<uint8_t>(slave.irr & ~(1u << sirq));
    return slave.vector_base + sirq;
}

void reset_pic() {
    master = Controller{};
    slave = Controller{};
    master.command_port = pic::master_command;
    slave.command_port = pic::slave_command;
    master.vector_base = pic::master_vector_base;
    slave.vector_base = pic::slave_vector_base;
    master.imr = 0xB8;  // timer, keyboard, cascade and floppy open; COM1-COM4 masked
    slave.imr = 0xFF;
    release_ports(&master);
    release_ports(&slave);
    claim_ports(pic::master_command, 2, &master);
    claim_ports(pic::slave_command, 2, &slave);
}

}  // namespace pc
