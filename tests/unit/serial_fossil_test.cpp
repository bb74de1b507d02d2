/*
 * Tests the FOSSIL calls made through int 14h by comparing the log of interrupts with the exact
 * registers each operation must send, so an additional call fails a test as surely as a wrong one.
 * The fixture builds a test machine with three fake lines and selects port 2. A test then lets the
 * machine's resident driver answer, or installs a scripted handler where the answer itself is what
 * matters. The log accumulates, so tests clear it before a call they want to see alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/interrupts.h"
#include "pc/memory.h"
#include "serial/fossil.h"
#include "tests/support/fake_line.h"
#include "tests/support/test_machine.h"
#include "tests/unit/interrupt_calls.h"
#include "tests/unit/serial_int14_script.h"

namespace {

using test::call;
using test::logged_calls;
using test::regs;

// Expected in both BX and CX when a speed code is to be read by the BNU table instead of the plain
// one.
constexpr uint16_t marker = 0x69DC;

// Ports count from 0 here: port 0 is com1, and port 3 is left without a line. The default port 2
// is not zero, so a call that failed to put the port in DX would show in the log.
class SerialFossil : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // May be called again within a test to get a driver with another identification, or none. It
    // also puts fossil_port back to 2, so a test that wants another port must set it afterwards.
    // The fake lines belong to the fixture and keep what they recorded.
    void start(const std::string& id = "Test FOSSIL 1.00", bool loaded = true) {
        pc::backend::MachineConfig c;
        c.fossil_loaded = loaded;
        c.fossil_id = id;
        test::start_test_machine(c, nullptr, {&com1, &com2, &com3, nullptr});
        // Must come before the port is chosen, because the reset sets fossil_port to 0.
        fossil_reset();
        fossil_port = 2;
        pc::set_call_logging(true);
    }

    test::FakeLine com1;
    test::FakeLine com2;
    test::FakeLine com3;
};

TEST_F(SerialFossil, ResetAddressesPortZero) {
    fossil_reset();
    EXPECT_EQ(fossil_port, 0);
}

// Expected AL for each of the two calls; AH is 0, the function that sets the line. bnu_marked
// tells whether BX and CX carry the marker.
struct RateCase {
    int32_t speed;
    uint8_t plain_al;
    uint8_t bnu_al;
    bool bnu_marked;
};

// For 57600 the plain call sends 43h, the code it also sends for 300, while the BNU call sends 63h
// with the marker, which without the marker is the code of 600. Speeds up to 9600 must match
// exactly: 301 is no such speed and takes 03h, the code of 19200, as do 0 and -300. Above that a
// speed takes the code of the range it falls in, so 19201 gets the 23h of 38400.
TEST_F(SerialFossil, RateCodesOfThePlainAndTheBnuCall) {
    const RateCase cases[] = {
        {14400, 0x03, 0x03, false},
        {28800, 0x23, 0x23, false},
        {57600, 0x43, 0x63, true},
        {115200, 0x83, 0x83, true},
        {7200, 0x03, 0x03, false},
        {38400, 0x23, 0x23, false},
        {300, 0x43, 0x43, false},
        {600, 0x63, 0x63, false},
        {1200, 0x83, 0x83, false},
        {2400, 0xA3, 0xA3, false},
        {4800, 0xC3, 0xC3, false},
        {9600, 0xE3, 0xE3, false},
        {19200, 0x03, 0x03, false},
        {76800, 0x63, 0x83, true},
        {0, 0x03, 0x03, false},
        // The edges of each range, and speeds near the exact ones.
        {9601, 0x03, 0x03, false},
        {19201, 0x23, 0x23, false},
        {38401, 0x43, 0x63, true},
        {57601, 0x63, 0x83, true},
        {76801, 0x83, 0x83, true},
        {301, 0x03, 0x03, false},
        {-300, 0x03, 0x03, false},
        {230400, 0x83, 0x83, true},
    };
    for (const RateCase& c : cases) {
        pc::clear_call_log();
        fossil_set_speed(c.speed);
        EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(c.plain_al, 0, 0, 2))}) << c.speed;
        pc::clear_call_log();
        fossil_set_speed_bnu(c.speed);
        // The marker is expected in both registers or in neither.
        const uint16_t m = c.bnu_marked ? marker : 0;
        EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(c.bnu_al, m, m, 2))}) << c.speed;
    }
}

TEST_F(SerialFossil, TheDriverTakesTheSpeedTheCodeNames) {
    start("BNU 1.70");
    fossil_port = 0;
    fossil_set_speed_bnu(115200);
    fossil_set_speed_bnu(57600);
    EXPECT_EQ(com1.speeds, (std::vector<uint32_t>{115200, 57600}));
    // com1 outlives the machine that start() replaces, so the two speeds seen so far have to go
    // before the plain driver is tried.
    com1.speeds.clear();
    start("Plain FOSSIL");
    fossil_port = 0;
    fossil_set_speed(57600);  // borrows the code of 300
    EXPECT_EQ(com1.speeds, std::vector<uint32_t>{300});
}

// ready is bit 0 of AH (0100h) and carrier is bit 7 of AL (0080h). FE7Fh has every bit set but
// these two, so it must give false for both.
struct StatusCase {
    uint16_t ax;
    bool ready;
    bool carrier;
};

TEST_F(SerialFossil, StatusBitsComeFromOneCall) {
    const StatusCase cases[] = {
        {0x0180, true, true},   {0x0100, true, false},  {0x0080, false, true},
        {0x0000, false, false}, {0x8001, false, false},  // the halves swapped
        {0xFE7F, false, false}, {0xFFFF, true, true},   {0x0180 | 0x6008, true, true},
    };
    for (const StatusCase& c : cases) {
        // Answers only the status function; a call to another function would come back with AX
        // unchanged.
        test::script_int14([&](pc::Registers& r) {
            if (r.ax.hi() == 0x03) r.ax.w = c.ax;
        });
        pc::clear_call_log();
        EXPECT_EQ(fossil_char_ready(), c.ready) << std::hex << c.ax;
        EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(0x0300, 0, 0, 2))});
        // Each query must make a status call of its own, so neither may answer from what the other
        // one fetched.
        pc::clear_call_log();
        EXPECT_EQ(fossil_carrier(), c.carrier) << std::hex << c.ax;
        EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(0x0300, 0, 0, 2))});
    }
}

// With nothing waiting, the byte is set to 0 and the receive function is not called at all. With a
// byte waiting, the status call comes first and the receive call second.
TEST_F(SerialFossil, ReceiveOnAnEmptyBufferMakesOnlyTheStatusCall) {
    fossil_port = 0;
    uint8_t ch = 0x55;
    EXPECT_FALSE(fossil_receive(ch));
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(0x0300))});
    EXPECT_EQ(test::machine().waiter.waits, 0);

    com1.arrive("Q");
    pc::clear_call_log();
    EXPECT_TRUE(fossil_receive(ch));
    EXPECT_EQ(ch, 'Q');
    EXPECT_EQ(logged_calls(), (std::vector{call(0x14, regs(0x0300)), call(0x14, regs(0x0200))}));
}

TEST_F(SerialFossil, ReceiveTakesOnlyAlOfTheReceiveCall) {
    // The status answer 0100h is needed to get the code as far as the receive call. That call
    // answers 7F41h, whose upper half must be dropped.
    test::script_int14([](pc::Registers& r) {
        if (r.ax.hi() == 0x03)
            r.ax.w = 0x0100;
        else if (r.ax.hi() == 0x02)
            r.ax.w = 0x7F41;
    });
    uint8_t ch = 0;
    EXPECT_TRUE(fossil_receive(ch));
    EXPECT_EQ(ch, 0x41);
    EXPECT_EQ(logged_calls(), (std::vector{call(0x14, regs(0x0300, 0, 0, 2)), call(0x14, regs(0x0200, 0, 0, 2))}));
}

TEST_F(SerialFossil, InitOfTheResidentDriverRaisesDtr) {
    fossil_port = 1;
    EXPECT_TRUE(fossil_init());
    EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(0x0400, 0, 0, 1))});
    EXPECT_EQ(com2.dtr_changes, std::vector<bool>{true});
}

// The wrong answers include a near miss (1955h) and the signature with its bytes swapped (5419h),
// so both halves and their order count.
TEST_F(SerialFossil, InitSucceedsOnlyOnTheSignature) {
    for (uint16_t answer : {uint16_t{0x1954}, uint16_t{0x1955}, uint16_t{0x5419}, uint16_t{0x0000}, uint16_t{0xFFFF}}) {
        test::script_int14([&](pc::Registers& r) {
            if (r.ax.hi() == 0x04) r.ax.w = answer;
        });
        EXPECT_EQ(fossil_init(), answer == 0x1954) << std::hex << answer;
    }
    start("Test FOSSIL", false);
    EXPECT_FALSE(fossil_init());  // nobody on int 14h: AX comes back as it went
    // A port the driver has no line for is not answered.
    start();
    fossil_port = 3;
    EXPECT_FALSE(fossil_init());
}

// ax is the whole register: the function in AH and, for a send, the character in AL, as in 01E9h.
struct PlainCall {
    const char* name;
    std::function<void()> operation;
    uint16_t ax;
};

// All cases run under one driver that returns FFFFh in every register given here. DX must still be
// 2 in the next call, so nothing returned may find its way into fossil_port.
TEST_F(SerialFossil, EachOperationIsOneCallWithItsFunction) {
    const PlainCall cases[] = {
        {"send", [] { fossil_send(0xE9); }, 0x01E9},
        {"send zero", [] { fossil_send(0x00); }, 0x0100},
        {"deinit", fossil_deinit, 0x0500},
        {"flush output", fossil_flush_output, 0x0800},
        {"purge output", fossil_purge_output, 0x0900},
        {"purge input", fossil_purge_input, 0x0A00},
    };
    // A driver that scribbles over every register it returns.
    test::script_int14([](pc::Registers& r) { r = regs(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF); });
    for (const PlainCall& c : cases) {
        pc::clear_call_log();
        c.operation();
        EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(c.ax, 0, 0, 2))}) << c.name;
    }
}

TEST_F(SerialFossil, SendGoesOutOnTheLineOfItsPort) {
    fossil_port = 1;
    fossil_send('h');
    fossil_send('i');
    EXPECT_EQ(com2.written, "hi");
    EXPECT_EQ(com1.written, "");
}

// A driver's information record as a test writes it: sizes at 8-15, the identification's
// far pointer at 4 (offset, then segment), noise in the fields the layer must not read.
struct InfoAnswer {
    uint16_t text_segment = 0;
    uint16_t text_offset = 0;
    // In the order receive size, receive free, transmit size, transmit free; all differ, so two
    // fields read in the wrong order are noticed.
    uint16_t sizes[4] = {0x1234, 0x2345, 0x3456, 0x4567};
};

// Builds the record byte by byte, low byte first, and stores it at the caller's ES:DI. Other
// functions are left unanswered.
void answer_info(const InfoAnswer& a, pc::Registers& r) {
    if (r.ax.hi() != 0x1B) return;
    uint8_t record[19];
    for (uint8_t& b : record) b = 0xEE;
    record[4] = static_cast<uint8_t>(a.text_offset & 0xFF);
    record[5] = static_cast<uint8_t>(a.text_offset >> 8);
    record[6] = static_cast<uint8_t>(a.text_segment & 0xFF);
    record[7] = static_cast<uint8_t>(a.text_segment >> 8);
    for (int i = 0; i < 4; ++i) {
        record[8 + 2 * i] = static_cast<uint8_t>(a.sizes[i] & 0xFF);
        record[9 + 2 * i] = static_cast<uint8_t>(a.sizes[i] >> 8);
    }
    // Stops at the length the caller gave in CX, so asking for too little leaves the end of the
    // caller's buffer unwritten.
    for (uint16_t i = 0; i < r.cx.w && i < 19; ++i) *pc::memory_at(r.es, static_cast<uint16_t>(r.di + i)) = record[i];
    r.ax.w = 0xFFFF;
}

struct IdCase {
    std::string driver_text;  // as it sits in memory
    std::string expected;
};

// The terminating zero is copied along and counts towards the 62 bytes: 61 letters and a zero fit
// exactly, while after 62 letters the zero is left out.
TEST_F(SerialFossil, DriverInfoCopiesTheIdentificationUpToItsZeroAndAtMost62Bytes) {
    const IdCase cases[] = {
        {std::string("ABC\0XYZ", 7), std::string("ABC\0", 4)},
        {std::string(70, 'x'), std::string(62, 'x')},
        {std::string(61, 'y') + std::string("\0zz", 3), std::string(61, 'y') + std::string(1, '\0')},
        {std::string(62, 'y') + std::string("\0", 1), std::string(62, 'y')},
        {std::string("\0BNU", 4), std::string(1, '\0')},
    };
    for (const IdCase& c : cases) {
        InfoAnswer a;
        // The five dashes put the text at offset 5, so code that used only the segment would
        // return them.
        a.text_segment = test::far_bytes("-----" + c.driver_text);
        a.text_offset = 5;
        test::script_int14([&](pc::Registers& r) { answer_info(a, r); });
        pc::clear_call_log();
        // Filled beforehand to show that the identification replaces the old text and is not
        // appended to it.
        rt::Text id = "old text";
        const FossilBufferSizes sizes = fossil_driver_info(id);
        EXPECT_EQ(id.str(), c.expected) << c.driver_text;
        EXPECT_EQ(sizes.rx_size, 0x1234);
        EXPECT_EQ(sizes.rx_free, 0x2345);
        EXPECT_EQ(sizes.tx_size, 0x3456);
        EXPECT_EQ(sizes.tx_free, 0x4567);

        ASSERT_EQ(pc::call_log().size(), 1u);
        pc::Registers in = regs(0x1B00, 0, 19, 2);
        // The segment of the record depends on the allocation, so it is taken from the log and
        // checked separately; the comparison below then covers the remaining registers.
        in.es = pc::call_log()[0].in.es;
        EXPECT_NE(in.es, 0);  // the record sits in conventional memory
        EXPECT_NE(in.es, a.text_segment);
        EXPECT_EQ(logged_calls(), std::vector{call(0x14, in)});
    }
}

// The 29 bytes are the 28 letters of the identification and its zero. Three characters wait
// unread, so 4096 - 3 = 4093 places are free.
TEST_F(SerialFossil, DriverInfoOfTheResidentDriver) {
    start("Kavro resident FOSSIL driver");
    fossil_port = 0;
    com1.arrive("abc");
    rt::Text id;
    const FossilBufferSizes sizes = fossil_driver_info(id);
    EXPECT_EQ(id.str(), std::string("Kavro resident FOSSIL driver\0", 29));
    EXPECT_EQ(sizes.rx_size, 4096);
    EXPECT_EQ(sizes.rx_free, 4093);
    EXPECT_EQ(sizes.tx_size, 2048);
    EXPECT_EQ(sizes.tx_free, 2048);
}

}  // namespace
