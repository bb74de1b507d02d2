/*
 * Tests the pair of interrupt controllers through their ports, as a driver would use them. A test
 * opens masks, raises lines and then reaches a delivery point, such as a port access or the
 * enabling of interrupts; handlers installed for all sixteen IRQs note their number in a shared
 * list. The order of that list shows priority, nesting and blocking. Unless a test asks for it,
 * handlers send no end-of-interrupt, so a service stays open until the test ends it.
 */
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint16_t master_command = 0x20, master_data = 0x21;
constexpr uint16_t slave_command = 0xA0, slave_data = 0xA1;
// The non-specific form, which names no IRQ. That it equals the master's command port number is
// chance.
constexpr uint8_t eoi = 0x20;

std::vector<int> taken;        // the IRQs whose handlers ran, in order
// While false, a taken interrupt stays in service, and the test can read it and end it step by
// step.
bool eoi_in_handler = false;   // handlers end with the end-of-interrupts a driver sends
std::vector<int> vectors_run;  // the vector each delivery reached

// A handler is a plain function with no state of its own and is not told its IRQ, so the number is
// built into each instance. An IRQ above 7 is in service on both controllers and needs an
// end-of-interrupt at each.
template <int Irq>
void irq_handler(pc::Registers&) {
    taken.push_back(Irq);
    if (!eoi_in_handler) return;
    pc::port_out(master_command, eoi);
    if (Irq > 7) pc::port_out(slave_command, eoi);
}

// Expands the indices 0 to 15 into one handler instance each, so that handlers[irq] notes irq.
template <size_t... I>
constexpr std::array<pc::InterruptHandler, 16> make_handlers(std::index_sequence<I...>) {
    return {&irq_handler<static_cast<int>(I)>...};
}
constexpr std::array<pc::InterruptHandler, 16> handlers = make_handlers(std::make_index_sequence<16>{});

// The two controllers have separate vector ranges: IRQ 4 goes to 0x0C, IRQ 10 to 0x72.
uint8_t bios_vector(int irq) { return static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8); }

// Reads the mask first so that the other seven lines keep theirs. With interrupts enabled, the
// write that clears a bit also delivers a request already pending on that line, so tests may
// expect a handler to have run on return.
void set_mask_bit(uint16_t port, int bit, bool masked) {
    const uint8_t mask = pc::port_in(port);
    const auto b = static_cast<uint8_t>(1u << bit);
    pc::port_out(port, masked ? static_cast<uint8_t>(mask | b) : static_cast<uint8_t>(mask & ~b));
}

// For a slave IRQ this opens only the slave's bit. The cascade, bit 2 of the master, must be open
// too, as it is at power-on.
void unmask(int irq) {
    if (irq < 8) {
        set_mask_bit(master_data, irq, false);
    } else {
        set_mask_bit(slave_data, irq - 8, false);
    }
}

// A fresh request, as a device makes it: the line drops if it was high, rises, and stays
// high until the device is serviced.
void request(int irq) {
    pc::pic_lower(static_cast<uint8_t>(irq));
    pc::pic_raise(static_cast<uint8_t>(irq));
}

// The command port reads back the register last selected, so the selection must come before the
// read. It also stays in force for later direct reads of that port.
uint8_t read_irr(uint16_t command_port) {
    pc::port_out(command_port, 0x0A);
    return pc::port_in(command_port);
}

uint8_t read_isr(uint16_t command_port) {
    pc::port_out(command_port, 0x0B);
    return pc::port_in(command_port);
}

// Something that delivers pending interrupts without changing the controllers.
void touch_bus() { pc::port_in(0x3FF); }

class Pic : public ::testing::Test {
protected:
    void SetUp() override {
        test::start_test_machine();
        taken.clear();
        eoi_in_handler = false;
        // The same number serves as handler index and as IRQ, for both controllers. A test that
        // moves the vector base must install handlers at the new vectors itself.
        for (int irq = 0; irq < 16; ++irq) pc::set_vector(bios_vector(irq), handlers[irq]);
    }
};

TEST_F(Pic, PowerOnMasksAsTheBiosLeavesThem) {
    EXPECT_EQ(pc::port_in(master_data), 0xB8);
    EXPECT_EQ(pc::port_in(slave_data), 0xFF);
    EXPECT_EQ(read_irr(master_command), 0);
    EXPECT_EQ(read_isr(master_command), 0);
}

TEST_F(Pic, MaskRegistersReadBackWhatWasWritten) {
    for (const int v : {0x00, 0x5A, 0xA5, 0xFF}) {
        const auto value = static_cast<uint8_t>(v);
        // The values written open lines, and with interrupts off nothing can be delivered between
        // the writes and the reads.
        pc::disable_interrupts();
        pc::port_out(master_data, value);
        // The complement goes to the slave, so that a mix-up of the two registers would show: 0x5A
        // in one is 0xA5 in the other.
        pc::port_out(slave_data, static_cast<uint8_t>(~value));
        EXPECT_EQ(pc::port_in(master_data), value);
        EXPECT_EQ(pc::port_in(slave_data), static_cast<uint8_t>(~value));
    }
}

TEST_F(Pic, RaisedLineWaitsForADeliveryPoint) {
    unmask(4);
    // Raising only records the request; no handler runs inside this call.
    pc::pic_raise(4);
    EXPECT_TRUE(taken.empty());
    touch_bus();
    EXPECT_EQ(taken, std::vector<int>{4});
}

TEST_F(Pic, IdleWaitDeliversPendingInterrupts) {
    unmask(3);
    request(3);
    pc::Registers r;
    pc::intr(0x28, r);
    EXPECT_EQ(taken, std::vector<int>{3});
}

class MaskedIrq : public Pic, public ::testing::WithParamInterface<int> {};

TEST_P(MaskedIrq, IsDeliveredAtTheWriteThatUnmasksIt) {
    const int irq = GetParam();
    eoi_in_handler = true;
    request(irq);
    touch_bus();
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(read_irr(master_command), 1u << irq);  // still requested while masked
    const uint8_t mask = pc::port_in(master_data);
    // This single write both opens the line and delivers, so no touch_bus follows it. The mask was
    // read beforehand to keep the other lines as they were.
    pc::port_out(master_data, static_cast<uint8_t>(mask & ~(1u << irq)));
    EXPECT_EQ(taken, std::vector<int>{irq});
    // Taking the interrupt clears its request bit, although the line itself is still high.
    EXPECT_EQ(read_irr(master_command), 0);
}

// These are the master lines that start out masked, which the test relies on when it expects
// nothing at first.
INSTANTIATE_TEST_SUITE_P(Irqs, MaskedIrq, ::testing::Values(3, 4, 5, 7),
                         [](const auto& test_info) { return "irq_" + std::to_string(test_info.param); });

TEST_F(Pic, MaskingAgainHoldsAFurtherRequest) {
    unmask(4);
    request(4);
    touch_bus();
    // Ends the first service, so that from here on the mask alone holds the second request back.
    pc::port_out(master_command, eoi);
    set_mask_bit(master_data, 4, true);
    request(4);
    touch_bus();
    EXPECT_EQ(taken, std::vector<int>{4});
    set_mask_bit(master_data, 4, false);
    EXPECT_EQ(taken, (std::vector<int>{4, 4}));
}

TEST_F(Pic, InterruptFlagHoldsDeliveryUntilEnabled) {
    unmask(4);
    pc::disable_interrupts();
    request(4);
    touch_bus();
    pc::Registers r;
    // A time slice release delivers pending interrupts too, but must respect the interrupt flag.
    pc::intr(0x28, r);
    EXPECT_TRUE(taken.empty());
    EXPECT_FALSE(pc::interrupts_enabled());
    // Enabling is itself a delivery point: the handler has run before the next line.
    pc::enable_interrupts();
    EXPECT_EQ(taken, std::vector<int>{4});
    EXPECT_TRUE(pc::interrupts_enabled());
}

TEST_F(Pic, HigherPriorityFirst) {
    eoi_in_handler = true;
    unmask(3);
    unmask(4);
    pc::disable_interrupts();
    // Requested in the opposite order to the expected one, with interrupts off, so that both are
    // pending together and priority alone decides.
    request(4);
    request(3);
    pc::enable_interrupts();
    EXPECT_EQ(taken, (std::vector<int>{3, 4}));
}

TEST_F(Pic, InServiceBlocksItselfAndLowerButNotHigher) {
    for (const int irq : {1, 3, 4, 5, 6, 7}) unmask(irq);
    request(4);
    touch_bus();
    ASSERT_EQ(taken, std::vector<int>{4});
    // One bit for each line in service: 1 << 4 is 0x10.
    EXPECT_EQ(read_isr(master_command), 0x10);

    request(5);
    request(7);
    touch_bus();
    EXPECT_EQ(taken, std::vector<int>{4});  // lower priority waits
    // A new edge on the line in service is remembered, not lost; it is delivered after the
    // end-of-interrupt for the first 4.
    pc::pic_lower(4);
    pc::pic_raise(4);
    touch_bus();
    EXPECT_EQ(taken, std::vector<int>{4});  // the same line waits too

    request(3);
    touch_bus();
    EXPECT_EQ(taken, (std::vector<int>{4, 3}));  // higher priority nests
    request(1);
    touch_bus();
    EXPECT_EQ(taken, (std::vector<int>{4, 3, 1}));
    // Bits 1, 3 and 4: three services nested, none of them ended yet.
    EXPECT_EQ(read_isr(master_command), 0x1A);

    // Each non-specific end-of-interrupt ends the highest-priority service; what it
    // unblocks is delivered at once.
    pc::port_out(master_command, eoi);  // IRQ 1
    EXPECT_EQ(taken, (std::vector<int>{4, 3, 1}));
    pc::port_out(master_command, eoi);  // IRQ 3
    EXPECT_EQ(taken, (std::vector<int>{4, 3, 1}));
    pc::port_out(master_command, eoi);  // IRQ 4: the pending 4 is the highest now
    EXPECT_EQ(taken, (std::vector<int>{4, 3, 1, 4}));
    // Ends the second service of IRQ 4, which lets 5 in; the next one ends 5 and lets 7 in, and
    // the last ends 7.
    pc::port_out(master_command, eoi);
    EXPECT_EQ(taken, (std::vector<int>{4, 3, 1, 4, 5}));
    pc::port_out(master_command, eoi);
    EXPECT_EQ(taken, (std::vector<int>{4, 3, 1, 4, 5, 7}));
    pc::port_out(master_command, eoi);
    EXPECT_EQ(read_isr(master_command), 0);
}

TEST_F(Pic, SpecificEndOfInterruptEndsTheNamedService) {
    unmask(3);
    unmask(4);
    request(4);
    touch_bus();
    request(3);
    touch_bus();
    ASSERT_EQ(read_isr(master_command), 0x18);
    // The low three bits name the line, 0x60 | 4. A non-specific one would have ended IRQ 3 here,
    // as the higher priority of the two in service.
    pc::port_out(master_command, 0x64);  // specific EOI for IRQ 4
    EXPECT_EQ(read_isr(master_command), 0x08);
    pc::port_out(master_command, 0x65);  // not in service: nothing changes
    EXPECT_EQ(read_isr(master_command), 0x08);
    pc::port_out(master_command, 0x63);
    EXPECT_EQ(read_isr(master_command), 0x00);
}

TEST_F(Pic, NonSpecificEndOfInterruptWithNothingInServiceIsHarmless) {
    pc::port_out(master_command, eoi);
    pc::port_out(slave_command, eoi);
    EXPECT_EQ(read_isr(master_command), 0);
    EXPECT_EQ(read_isr(slave_command), 0);
    // The stray commands must not reach the mask either, which still has its power-on value.
    EXPECT_EQ(pc::port_in(master_data), 0xB8);
}

TEST_F(Pic, EdgeTriggered) {
    eoi_in_handler = true;
    unmask(4);
    // Raised directly, since request() lowers the line first and would make the new edge that this
    // test must avoid.
    pc::pic_raise(4);
    touch_bus();
    ASSERT_EQ(taken, std::vector<int>{4});
    touch_bus();
    pc::pic_raise(4);  // still high: no new edge
    touch_bus();
    EXPECT_EQ(taken, std::vector<int>{4});
    pc::pic_lower(4);
    touch_bus();
    EXPECT_EQ(taken, std::vector<int>{4});
    pc::pic_raise(4);
    touch_bus();
    EXPECT_EQ(taken, (std::vector<int>{4, 4}));
}

TEST_F(Pic, RequestWithdrawnBeforeItIsTakenIsNotDelivered) {
    unmask(4);
    // With interrupts off nothing can take the request between the rise and the fall.
    pc::disable_interrupts();
    pc::pic_raise(4);
    pc::pic_lower(4);
    EXPECT_EQ(read_irr(master_command), 0x00);
    pc::enable_interrupts();
    EXPECT_TRUE(taken.empty());
}

TEST_F(Pic, SlaveIrqReachesItsVectorThroughTheCascade) {
    eoi_in_handler = true;
    for (const int irq : {8, 9, 10, 11, 12, 13, 14, 15}) {
        SCOPED_TRACE(irq);
        taken.clear();
        unmask(irq);
        request(irq);
        touch_bus();
        EXPECT_EQ(taken, std::vector<int>{irq});
        // The handler's two end-of-interrupts have closed both the slave's service and the
        // cascade's.
        EXPECT_EQ(read_isr(master_command), 0);
        EXPECT_EQ(read_isr(slave_command), 0);
    }
}

TEST_F(Pic, SlaveIrqNeedsTheCascadeLineUnmasked) {
    eoi_in_handler = true;
    set_mask_bit(master_data, 2, true);
    unmask(10);
    request(10);
    touch_bus();
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(read_irr(slave_command), 0x04);
    // Opening the cascade at the master delivers the slave's request at once.
    set_mask_bit(master_data, 2, false);
    EXPECT_EQ(taken, std::vector<int>{10});
}

TEST_F(Pic, SlaveServiceBlocksUntilBothEndOfInterrupts) {
    for (const int irq : {1, 3, 10, 11}) unmask(irq);
    request(10);
    touch_bus();
    ASSERT_EQ(taken, std::vector<int>{10});
    EXPECT_EQ(read_isr(master_command), 0x04);
    EXPECT_EQ(read_isr(slave_command), 0x04);

    // Blocked twice over: by IRQ 10, which outranks it on the slave, and by the cascade in service
    // on the master.
    request(11);
    request(3);
    touch_bus();
    EXPECT_EQ(taken, std::vector<int>{10});  // the cascade in service blocks IRQs 3-7
    request(1);
    touch_bus();
    EXPECT_EQ(taken, (std::vector<int>{10, 1}));  // IRQ 0-1 outrank the cascade
    pc::port_out(master_command, eoi);            // ends IRQ 1

    pc::port_out(slave_command, eoi);  // the slave is free, the master's cascade is not
    EXPECT_EQ(taken, (std::vector<int>{10, 1}));
    EXPECT_EQ(read_isr(master_command), 0x04);
    EXPECT_EQ(read_isr(slave_command), 0x00);

    pc::port_out(master_command, eoi);  // now IRQ 11 (through IRQ 2) outranks IRQ 3
    EXPECT_EQ(taken, (std::vector<int>{10, 1, 11}));
    pc::port_out(slave_command, eoi);
    pc::port_out(master_command, eoi);
    // Only once IRQ 11 is ended on both controllers does the cascade let IRQ 3 through.
    EXPECT_EQ(taken, (std::vector<int>{10, 1, 11, 3}));
}

TEST_F(Pic, MasterEndOfInterruptAloneLeavesTheSlaveBlocked) {
    unmask(10);
    request(10);
    touch_bus();
    pc::port_out(master_command, eoi);
    // The master is free again, but the slave still has 10 in service and holds back a second one
    // until its own end-of-interrupt.
    request(10);
    touch_bus();
    EXPECT_EQ(taken, std::vector<int>{10});
    pc::port_out(slave_command, eoi);
    EXPECT_EQ(taken, (std::vector<int>{10, 10}));
}

TEST_F(Pic, SlavePriorityWithinTheCascade) {
    eoi_in_handler = true;
    for (const int irq : {8, 12, 15}) unmask(irq);
    pc::disable_interrupts();
    // Requested lowest priority first; on the slave, too, the lowest number wins.
    request(15);
    request(12);
    request(8);
    pc::enable_interrupts();
    EXPECT_EQ(taken, (std::vector<int>{8, 12, 15}));
}

TEST_F(Pic, RaisingTheCascadeInputItselfDeliversNothing) {
    unmask(2);
    request(2);
    touch_bus();
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(read_irr(master_command), 0);
    EXPECT_EQ(read_isr(master_command), 0);
    for (const int irq : {16, 17, 255}) pc::pic_raise(static_cast<uint8_t>(irq));  // no such lines
    touch_bus();
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(read_irr(slave_command), 0);
}

TEST_F(Pic, InitialisationMovesTheVectorBase) {
    eoi_in_handler = true;
    for (int v = 0; v < 8; ++v) pc::set_vector(static_cast<uint8_t>(0x50 + v), handlers[v]);
    // Needed because initialisation clears the mask: until the new mask is written every line is
    // open.
    pc::disable_interrupts();
    pc::port_out(master_command, 0x11);         // ICW1: edge, cascade, ICW4 follows
    pc::port_out(master_data, 0x50);            // ICW2: vector base
    pc::port_out(master_data, 0x04);            // ICW3: slave on IRQ 2
    pc::port_out(master_data, 0x01);            // ICW4: 8086 mode
    EXPECT_EQ(pc::port_in(master_data), 0x00);  // initialisation clears the mask
    // 0xEF leaves only bit 4 clear, so IRQ 4 alone can be delivered.
    pc::port_out(master_data, 0xEF);            // the next data write is the mask
    EXPECT_EQ(pc::port_in(master_data), 0xEF);
    // Removes the handlers at the old base, so that a delivery still using 0x0C could not note a
    // 4.
    for (int v = 0; v < 8; ++v) pc::set_vector(static_cast<uint8_t>(0x08 + v), nullptr);
    request(4);
    pc::enable_interrupts();
    EXPECT_EQ(taken, std::vector<int>{4});  // reached only through vector 54h
    EXPECT_EQ(read_isr(master_command), 0);
}

// One start command with the number of data writes that belong to it. Bit 0 asks for ICW4 and bit
// 1 leaves ICW3 out: 0x11 takes three words, 0x10 and 0x13 two, and 0x12 only ICW2.
struct Icw1Sequence {
    uint8_t icw1;
    int words;  // ICW2 and, as ICW1 asks, ICW3 and ICW4
};

class Initialisation : public Pic, public ::testing::WithParamInterface<Icw1Sequence> {};

TEST_P(Initialisation, WordsFollowIcw1) {
    const Icw1Sequence s = GetParam();
    pc::disable_interrupts();
    pc::port_out(slave_command, s.icw1);
    pc::port_out(slave_data, 0x78);
    // Starts at 1 because ICW2 has just been written; with one word the loop writes nothing.
    for (int i = 1; i < s.words; ++i) pc::port_out(slave_data, 0x02);
    // The first write past the sequence must land in the mask. If the controller still expected a
    // word it would take this one as such, and the mask would not read back 0xFE.
    pc::port_out(slave_data, 0xFE);
    EXPECT_EQ(pc::port_in(slave_data), 0xFE);
    pc::set_vector(0x79, handlers[9]);
    pc::set_vector(0x71, nullptr);
    pc::port_out(slave_data, 0xFD);
    request(9);
    pc::enable_interrupts();
    EXPECT_EQ(taken, std::vector<int>{9});
}

INSTANTIATE_TEST_SUITE_P(Sequences, Initialisation,
                         ::testing::Values(Icw1Sequence{0x11, 3}, Icw1Sequence{0x10, 2}, Icw1Sequence{0x13, 2},
                                           Icw1Sequence{0x12, 1}),
                         [](const auto& test_info) { return "icw1_" + std::to_string(int{test_info.param.icw1}); });

TEST_F(Pic, InitialisationForgetsRequestsAndServices) {
    unmask(4);
    pc::disable_interrupts();
    pc::port_out(master_data, 0xFF);
    request(3);
    request(4);
    pc::enable_interrupts();
    pc::disable_interrupts();
    // Opens only IRQ 4. It is taken and, with no end-of-interrupt, stays in service, while IRQ 3
    // stays requested behind its mask; initialisation then has one of each to forget.
    pc::port_out(master_data, 0xEF);
    pc::enable_interrupts();
    ASSERT_EQ(taken, std::vector<int>{4});
    pc::disable_interrupts();
    pc::port_out(master_command, 0x11);
    pc::port_out(master_data, 0x08);
    pc::port_out(master_data, 0x04);
    pc::port_out(master_data, 0x01);
    EXPECT_EQ(read_irr(master_command), 0);
    EXPECT_EQ(read_isr(master_command), 0);
    // The mask is clear now, so a remembered request for IRQ 3 would be delivered here. Its line
    // is still high, but that is no new edge.
    pc::enable_interrupts();
    EXPECT_EQ(taken, std::vector<int>{4});
}

TEST_F(Pic, Ocw3SelectsTheRegisterTheCommandPortReads) {
    unmask(4);
    pc::disable_interrupts();
    request(3);
    request(4);
    // IRQs 3 and 4 are both requested, 0x08 | 0x10, whether masked or not.
    EXPECT_EQ(read_irr(master_command), 0x18);
    EXPECT_EQ(read_isr(master_command), 0x00);
    pc::enable_interrupts();
    EXPECT_EQ(taken, std::vector<int>{4});
    EXPECT_EQ(read_irr(master_command), 0x08);  // IRQ 3 still masked, still requested
    EXPECT_EQ(read_isr(master_command), 0x10);
    EXPECT_EQ(pc::port_in(master_command), 0x10);  // the choice stays until changed
    pc::port_out(master_command, 0x08);            // OCW3 without RR: no change
    EXPECT_EQ(pc::port_in(master_command), 0x10);
    pc::port_out(master_command, 0x0A);
    EXPECT_EQ(pc::port_in(master_command), 0x08);
}

TEST_F(Pic, HandlerRunsWithInterruptsDisabled) {
    // Static because a lambda used as a plain function pointer can't capture a local. It starts
    // true so that a handler that did not run fails the test.
    static bool flag_inside = true;
    pc::set_vector(0x0C, [](pc::Registers&) { flag_inside = pc::interrupts_enabled(); });
    unmask(4);
    request(4);
    touch_bus();
    EXPECT_FALSE(flag_inside);
    // The handler does not enable interrupts itself; the flag comes back when the delivery
    // returns.
    EXPECT_TRUE(pc::interrupts_enabled());
}

}  // namespace
