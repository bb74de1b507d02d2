#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pc/com_ports.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "tests/support/fake_line.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint16_t rbr = 0, ier = 1, iir = 2, fcr = 2, lcr = 3, mcr = 4, lsr = 5, msr = 6, scr = 7;
constexpr uint16_t master_command = 0x20, master_mask = 0x21;

// What the interrupt handler saw: the identification it read, the characters it took.
struct HandlerRecord {
    uint16_t base = 0x3F8;
    std::vector<uint8_t> ids;
    std::string taken;
} handled;

void uart_handler(pc::Registers&) {
    const uint8_t id = pc::port_in(static_cast<uint16_t>(handled.base + iir));
    handled.ids.push_back(id);
    if ((id & 0x0F) == 0x04) handled.taken += static_cast<char>(pc::port_in(handled.base + rbr));
    pc::port_out(master_command, 0x20);
}

class Uart : public ::testing::Test {
protected:
    void SetUp() override { start(0); }

    void start(int com_index) {
        for (test::FakeLine& l : lines) l = test::FakeLine{};
        test::start_test_machine({}, nullptr, {&lines[0], &lines[1], &lines[2], &lines[3]});
        com = com_index;
        handled = HandlerRecord{};
        handled.base = base();
    }

    uint16_t base() const { return pc::com_port_base[com]; }
    uint8_t irq() const { return pc::com_port_irq[com]; }
    test::FakeLine& line() { return lines[com]; }
    uint8_t in(uint16_t offset) { return pc::port_in(static_cast<uint16_t>(base() + offset)); }
    void out(uint16_t offset, uint8_t value) { pc::port_out(static_cast<uint16_t>(base() + offset), value); }

    void unmask_irq() {
        pc::set_vector(static_cast<uint8_t>(0x08 + irq()), uart_handler);
        pc::port_out(master_mask, static_cast<uint8_t>(pc::port_in(master_mask) & ~(1u << irq())));
    }

    std::array<test::FakeLine, 4> lines;
    int com = 0;
};

TEST_F(Uart, RegistersReadBackWhatWasWritten) {
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        start(c);
        EXPECT_EQ(in(lsr), 0x60);  // power-on: transmitter empty, nothing received
        EXPECT_EQ(in(iir), 0x01);
        out(lcr, 0x1B);
        out(mcr, 0xFF);
        out(scr, 0xA5);
        out(ier, 0xF4);
        EXPECT_EQ(in(lcr), 0x1B);
        EXPECT_EQ(in(mcr), 0x1F);
        EXPECT_EQ(in(scr), 0xA5);
        EXPECT_EQ(in(ier), 0x04);
    }
}

TEST_F(Uart, DivisorLatchUnderDlabGivesTheLineItsSpeed) {
    struct Case {
        uint8_t low, high;
        uint32_t speed;
    };
    const Case cases[] = {
        {0x80, 0x01, 300}, {0x30, 0x00, 2400}, {0x0C, 0x00, 9600}, {0x03, 0x00, 38400}, {0x01, 0x00, 115200}};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        start(c);
        out(ier, 0x05);
        std::vector<uint32_t> expected;
        for (const Case& k : cases) {
            out(lcr, 0x83);
            out(rbr, k.low);
            out(ier, k.high);
            EXPECT_EQ(in(rbr), k.low);
            EXPECT_EQ(in(ier), k.high);
            EXPECT_EQ(line().speeds, expected);  // nothing until the latch is closed
            out(lcr, 0x03);
            expected.push_back(k.speed);
            EXPECT_EQ(line().speeds, expected);
            EXPECT_EQ(in(ier), 0x05);  // the latch did not touch the interrupt enable
        }
        EXPECT_EQ(line().written, "");  // latch writes are not transmitted
        for (int other = 0; other < 4; ++other) {
            if (other == c) continue;
            EXPECT_TRUE(lines[other].speeds.empty());
        }
    }
}

TEST_F(Uart, UnchangedOrZeroDivisorLeavesTheSpeed) {
    out(lcr, 0x83);
    out(rbr, 12);
    out(ier, 0);
    out(lcr, 0x03);
    out(lcr, 0x83);
    out(lcr, 0x03);  // reprogrammed the same
    out(lcr, 0x83);
    out(rbr, 0);
    out(lcr, 0x03);  // zero: no rate
    EXPECT_EQ(line().speeds, std::vector<uint32_t>{9600});
}

// The causes chosen, made on COM1 with OUT2 off so that it cannot interrupt.
struct Conditions {
    bool overrun, data, thr_empty, modem;
};

void make_conditions(test::FakeLine& l, const Conditions& c) {
    const uint16_t base = pc::com_port_base[0];
    pc::port_out(base + mcr, 0x01);  // DTR to receive; OUT2 off keeps the IRQ quiet
    if (c.data) {
        l.arrive(c.overrun ? "AB" : "A");
        pc::idle_wait();
        if (c.overrun) pc::idle_wait();
    }
    if (c.modem) {
        l.carrier_on = false;
        pc::idle_wait();
    }
    if (!c.thr_empty) {
        l.full = true;
        pc::port_out(base + rbr, 'x');
    }
}

TEST_F(Uart, IdentificationReportsTheHighestPriorityEnabledCause) {
    struct Case {
        Conditions conditions;
        uint8_t ier;
        uint8_t expected;
    };
    const Case cases[] = {
        {{true, true, true, true}, 0x0F, 0x06},    {{true, true, true, true}, 0x0B, 0x04},
        {{true, true, true, true}, 0x0A, 0x02},    {{true, true, true, true}, 0x08, 0x00},
        {{true, true, true, true}, 0x00, 0x01},    {{true, true, true, true}, 0x04, 0x06},
        {{false, true, true, true}, 0x0F, 0x04},   {{false, false, true, true}, 0x0F, 0x02},
        {{false, false, false, true}, 0x0F, 0x00}, {{false, false, false, false}, 0x0F, 0x01},
        {{false, true, false, true}, 0x02, 0x01},  {{false, false, true, false}, 0x0D, 0x01},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "ier " << int{k.ier} << " overrun " << k.conditions.overrun << " data "
                                        << k.conditions.data << " thr " << k.conditions.thr_empty << " modem "
                                        << k.conditions.modem);
        start(0);
        make_conditions(line(), k.conditions);
        out(ier, k.ier);
        EXPECT_EQ(in(iir), k.expected);
    }
}

// Each cause ends by its own action, and the next one is reported.
TEST_F(Uart, EachCauseIsClearedByItsOwnAction) {
    make_conditions(line(), {true, true, true, true});
    out(ier, 0x0F);
    EXPECT_EQ(in(iir), 0x06);
    EXPECT_EQ(in(iir), 0x06);  // reading the identification leaves a line status cause
    EXPECT_EQ(in(lsr), 0x63);
    EXPECT_EQ(in(iir), 0x04);
    EXPECT_EQ(in(rbr), 'B');  // the overrun overwrote the holding register
    EXPECT_EQ(in(iir), 0x02);
    EXPECT_EQ(in(iir), 0x00);  // reported once, the THR-empty cause is gone
    EXPECT_EQ(in(msr), 0x38);
    EXPECT_EQ(in(iir), 0x01);
}

TEST_F(Uart, FifoBitsAndTriggerLevel) {
    out(mcr, 0x01);
    out(ier, 0x01);
    out(fcr, 0x41);  // FIFOs on, trigger at 4
    EXPECT_EQ(in(iir), 0xC1);
    line().arrive("abc");
    pc::idle_wait();
    EXPECT_EQ(in(iir), 0xCC);  // below the trigger level: character time-out
    line().arrive("d");
    pc::idle_wait();
    EXPECT_EQ(in(iir), 0xC4);
    out(fcr, 0x43);  // clear the receive FIFO
    EXPECT_EQ(in(lsr), 0x60);
    EXPECT_EQ(in(iir), 0xC1);
    out(fcr, 0x00);
    EXPECT_EQ(in(iir), 0x01);
}

TEST_F(Uart, ReceiveFifoHoldsSixteenAndOverruns) {
    out(mcr, 0x01);
    out(fcr, 0xC1);
    line().arrive("ABCDEFGHIJKLMNOPQRST");
    pc::idle_wait();
    EXPECT_EQ(line().incoming.size(), 4u);  // sixteen taken
    pc::idle_wait();                        // not read since: Q overruns
    EXPECT_EQ(line().incoming.size(), 3u);
    EXPECT_EQ(in(lsr), 0x63);
    EXPECT_EQ(line().incoming.size(), 3u);  // reading the status lets no time pass
    std::string got;
    while (in(lsr)&0x01) got += static_cast<char>(in(rbr));
    EXPECT_EQ(got, "ABCDEFGHIJKLMNOPRST");  // the FIFO itself kept its characters
    EXPECT_EQ(in(lsr), 0x60);               // overrun reported once
}

TEST_F(Uart, HoldingRegisterWithoutFifoHoldsOne) {
    out(mcr, 0x01);
    line().arrive("xyz");
    pc::idle_wait();
    EXPECT_EQ(line().incoming.size(), 2u);
    std::string got;
    while (in(lsr)&0x01) got += static_cast<char>(in(rbr));
    EXPECT_EQ(got, "xyz");    // each read takes the next from the line
    EXPECT_EQ(in(rbr), 'z');  // an empty buffer reads its last character again
}

TEST_F(Uart, NothingIsReceivedWithoutDtr) {
    line().arrive("q");
    pc::idle_wait();
    EXPECT_EQ(in(lsr), 0x60);
    EXPECT_EQ(line().incoming.size(), 1u);
    out(mcr, 0x01);
    EXPECT_EQ(in(lsr), 0x61);
    EXPECT_EQ(in(rbr), 'q');
}

TEST_F(Uart, DtrChangesReachTheLine) {
    out(mcr, 0x0B);
    out(mcr, 0x0B);
    out(mcr, 0x0A);
    out(mcr, 0x02);
    out(mcr, 0x03);
    EXPECT_EQ(line().dtr_changes, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(in(mcr), 0x03);
}

TEST_F(Uart, TransmitGoesToTheLineOrWaitsForIt) {
    out(rbr, 'H');
    out(rbr, 'i');
    EXPECT_EQ(line().written, "Hi");
    EXPECT_EQ(in(lsr), 0x60);
    line().full = true;
    out(rbr, '!');
    EXPECT_EQ(in(lsr), 0x00);  // holding register and transmitter busy
    pc::idle_wait();
    EXPECT_EQ(in(lsr), 0x00);
    line().full = false;
    EXPECT_EQ(in(lsr), 0x60);  // the line took it as the status was read
    EXPECT_EQ(line().written, "Hi!");
}

TEST_F(Uart, TransmitEmptyInterruptIsRaisedAgainWhenEnabledWhileEmpty) {
    out(mcr, 0x08);
    unmask_irq();
    out(ier, 0x02);
    EXPECT_EQ(handled.ids, std::vector<uint8_t>{0x02});
    pc::idle_wait();
    EXPECT_EQ(handled.ids.size(), 1u);  // reported and gone: not raised by itself
    out(ier, 0x02);
    EXPECT_EQ(handled.ids, (std::vector<uint8_t>{0x02, 0x02}));
    out(ier, 0x00);
    out(ier, 0x02);
    EXPECT_EQ(handled.ids.size(), 3u);
    out(rbr, 'a');  // the byte leaves and the holding register is empty again
    EXPECT_EQ(handled.ids.size(), 4u);
    EXPECT_EQ(line().written, "a");

    line().full = true;
    out(rbr, 'b');
    EXPECT_EQ(handled.ids.size(), 4u);  // not empty while the line holds it back
    line().full = false;
    pc::idle_wait();
    EXPECT_EQ(handled.ids, (std::vector<uint8_t>{0x02, 0x02, 0x02, 0x02, 0x02}));
    EXPECT_EQ(line().written, "ab");
}

TEST_F(Uart, IrqReachesItsVectorOnlyWithOut2AndUnmasked) {
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        start(c);
        pc::set_vector(static_cast<uint8_t>(0x08 + irq()), uart_handler);
        out(mcr, 0x01);  // DTR, no OUT2
        out(ier, 0x01);
        line().arrive("k");
        pc::idle_wait();
        pc::port_out(master_mask, static_cast<uint8_t>(pc::port_in(master_mask) & ~(1u << irq())));
        pc::idle_wait();
        EXPECT_TRUE(handled.ids.empty());
        pc::port_out(master_mask, 0xFF);
        out(mcr, 0x09);  // OUT2 on, IRQ masked at the controller
        pc::idle_wait();
        EXPECT_TRUE(handled.ids.empty());
        pc::port_out(master_mask, static_cast<uint8_t>(0xFF & ~(1u << irq())));
        EXPECT_EQ(handled.ids, std::vector<uint8_t>{0x04});
        EXPECT_EQ(handled.taken, "k");
        line().arrive("m");
        pc::idle_wait();
        EXPECT_EQ(handled.taken, "km");
        for (int other = 0; other < 4; ++other) EXPECT_TRUE(lines[other].incoming.empty());
    }
}

TEST_F(Uart, SharedIrqStaysRaisedWhileEitherPortAsks) {
    out(mcr, 0x08);
    out(ier, 0x02);  // COM1 asks on IRQ 4, masked
    const uint16_t com3 = pc::com_port_base[2];
    pc::port_out(com3 + mcr, 0x08);
    pc::port_out(com3 + ier, 0x00);
    pc::set_vector(0x0C, uart_handler);
    pc::port_out(master_mask, static_cast<uint8_t>(pc::port_in(master_mask) & ~0x10));
    EXPECT_EQ(handled.ids, std::vector<uint8_t>{0x02});
}

TEST_F(Uart, ModemStatusFollowsTheLineWithDeltas) {
    out(mcr, 0x08);
    out(ier, 0x08);
    unmask_irq();
    EXPECT_EQ(in(msr), 0xB0);  // carrier, data set ready, clear to send
    line().carrier_on = false;
    pc::idle_wait();
    EXPECT_EQ(handled.ids, std::vector<uint8_t>{0x00});  // the handler did not read the status
    EXPECT_EQ(in(iir), 0x00);
    EXPECT_EQ(in(msr), 0x38);
    EXPECT_EQ(in(msr), 0x30);
    EXPECT_EQ(in(iir), 0x01);
    line().cts_on = false;
    EXPECT_EQ(in(msr), 0x21);
    line().carrier_on = true;
    line().cts_on = true;
    EXPECT_EQ(in(msr), 0xB9);
    EXPECT_EQ(in(msr), 0xB0);
}

TEST(UartWithoutLine, NoCarrierNothingReceivedOutputDropped) {
    test::start_test_machine();
    for (const uint16_t base : pc::com_port_base) {
        SCOPED_TRACE(base);
        pc::port_out(base + mcr, 0x0B);
        pc::port_out(base + ier, 0x0F);
        EXPECT_EQ(pc::port_in(base + msr), 0x00);
        pc::port_out(base + rbr, 'z');
        EXPECT_EQ(pc::port_in(base + lsr), 0x60);
        EXPECT_EQ(pc::port_in(base + iir), 0x02);
        EXPECT_EQ(pc::port_in(base + iir), 0x01);
    }
}

}  // namespace
