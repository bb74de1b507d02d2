/*
 * Drives the resident FOSSIL driver through int 14h as a DOS program would, then checks both the
 * registers it answers with and what reached two fake serial lines. The function number goes in
 * AH, a data byte in AL and the port in DX. Calls that block are released by idle hooks, which
 * count down globals shared by the tests, so a test sets those globals before the call that waits.
 * The closing tests start machines without the FOSSIL, or with a Digi driver, to see how int 14h
 * answers then.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "tests/support/fake_line.h"
#include "tests/support/test_machine.h"

namespace {

using pc::backend::MachineConfig;

constexpr uint16_t bnu_marker = 0x69DC;

// Builds registers without making the call. Tests that expect nothing to change keep this as the
// input and compare the registers after the interrupt with it.
pc::Registers with(uint16_t ax, uint16_t dx = 0, uint16_t bx = 0, uint16_t cx = 0) {
    pc::Registers r;
    r.ax.w = ax;
    r.bx.w = bx;
    r.cx.w = cx;
    r.dx.w = dx;
    return r;
}

// Makes the int 14h call and returns the registers as the driver left them; the caller's arguments
// are not changed.
pc::Registers fossil(uint16_t ax, uint16_t dx = 0, uint16_t bx = 0, uint16_t cx = 0) {
    pc::Registers r = with(ax, dx, bx, cx);
    pc::intr(0x14, r);
    return r;
}

// An idle hook that clears a line's full switch once the program has waited enough.
test::FakeLine* line_to_free = nullptr;
// Shared countdown of both idle hooks. The hook acts on the wait that brings it to exactly zero;
// later waits take it below zero, so the hook acts once for each value set.
int waits_until_free = 0;
void free_line_later() {
    if (--waits_until_free == 0) line_to_free->full = false;
}

class ResidentFossil : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // Starts a new machine, so driver state such as an initialised port or a filled buffer is
    // gone. The FakeLine members are not reset here, which is why tests that restart in a loop
    // clear the records they compare. Ports 2 and 3 get no line.
    void start(const std::string& id = "Test FOSSIL 1.00") {
        MachineConfig c;
        c.fossil_loaded = true;
        c.fossil_id = id;
        test::start_test_machine(c, nullptr, {&com1, &com2, nullptr, nullptr});
    }

    // Fills the 2048-byte transmit buffer exactly. The line has to be full first, or bytes would
    // leave as they are sent. Byte i has the value i & FFh, so a test can check the order
    // afterwards. The line stays full on return, and one more transmit with wait would block until
    // something frees it.
    void fill_transmit_buffer(test::FakeLine& line) {
        line.full = true;
        for (size_t i = 0; i < 2048; ++i) fossil(static_cast<uint16_t>(0x0100 | (i & 0xFF)));
    }

    test::FakeLine com1;
    test::FakeLine com2;
};

// AX carries the signature and BX the driver's abilities, while CX and DX must come back as sent.
// Port 1 is com2, so com1 must see no DTR change.
TEST_F(ResidentFossil, InitAnswersTheSignatureAndRaisesDtrOfItsPort) {
    const pc::Registers r = fossil(0x0400, 1, 0, 0x1234);
    EXPECT_EQ(r.ax.w, 0x1954);
    EXPECT_EQ(r.bx.w, 0x051B);  // interface revision 5, highest function 1Bh
    EXPECT_EQ(r.cx.w, 0x1234);
    EXPECT_EQ(r.dx.w, 1);
    EXPECT_EQ(com2.dtr_changes, std::vector<bool>{true});
    EXPECT_TRUE(com1.dtr_changes.empty());
}

// Ports 2 and 3 exist without a line, while 4 and FFFFh lie beyond the four ports. In both cases
// the registers must come back untouched, AX included, so a caller finds no signature.
TEST_F(ResidentFossil, PortsWithoutALineGetNoAnswer) {
    for (uint16_t port : {uint16_t{2}, uint16_t{3}, uint16_t{4}, uint16_t{0xFFFF}}) {
        for (uint16_t ax : std::array<uint16_t, 4>{0x0400, 0x0300, 0x0C00, 0x1B00}) {
            const pc::Registers in = with(ax, port);
            pc::Registers r = in;
            pc::intr(0x14, r);
            EXPECT_EQ(r, in) << std::hex << "port " << port << " ax " << ax;
        }
    }
}

// The single true in the record comes from the initialise call; a deinitialise that dropped DTR
// would add a false after it.
TEST_F(ResidentFossil, DeinitLeavesDtrAndRegistersAlone) {
    fossil(0x0400);
    const pc::Registers in = with(0x0500, 0, 0x1111, 0x2222);
    pc::Registers r = in;
    pc::intr(0x14, r);
    EXPECT_EQ(r, in);
    EXPECT_EQ(com1.dtr_changes, std::vector<bool>{true});
}

// One set-speed call: the driver's identification text, the AL sent, and the single speed the line
// must then be given.
struct SpeedCase {
    const char* id;
    uint8_t al;
    uint16_t marker;  // BX and CX
    uint32_t speed;
};

// The top three bits of AL select the rate: 63h >> 5 is 3, normally 600, and 83h >> 5 is 4,
// normally 1200. With the marker, a BNU driver turns these two codes into 57600 and 115200 and
// leaves the others alone. The cases "BNU", "bnu" and "xBnUx" show that the name is found in any
// letter case and anywhere in the text.
TEST_F(ResidentFossil, SetSpeedTakesTheRateCodeOfAlBits7To5) {
    const SpeedCase cases[] = {
        {"Test FOSSIL", 0x03, 0, 19200},
        {"Test FOSSIL", 0x23, 0, 38400},
        {"Test FOSSIL", 0x43, 0, 300},
        {"Test FOSSIL", 0x63, 0, 600},
        {"Test FOSSIL", 0x83, 0, 1200},
        {"Test FOSSIL", 0xA3, 0, 2400},
        {"Test FOSSIL", 0xC3, 0, 4800},
        {"Test FOSSIL", 0xE3, 0, 9600},
        {"Test FOSSIL", 0xE0, 0, 9600},  // framing bits do not change the speed
        // Only a BNU driver knows the marker.
        {"Test FOSSIL", 0x63, bnu_marker, 600},
        {"Test FOSSIL", 0x83, bnu_marker, 1200},
        {"bnu 1.70", 0x63, 0, 600},
        {"bnu 1.70", 0x83, 0, 1200},
        {"bnu 1.70", 0x63, bnu_marker, 57600},
        {"BNU 1.70", 0x83, bnu_marker, 115200},
        {"xBnUx", 0x83, bnu_marker, 115200},
        {"bnu 1.70", 0x43, bnu_marker, 300},
        {"bnu 1.70", 0x23, bnu_marker, 38400},
    };
    for (const SpeedCase& c : cases) {
        start(c.id);
        // Widening AL to 16 bits leaves AH at 0, the set-speed function.
        const pc::Registers r = fossil(static_cast<uint16_t>(c.al), 0, c.marker, c.marker);
        EXPECT_EQ(com1.speeds, std::vector<uint32_t>{c.speed}) << c.id << std::hex << " al " << int{c.al};
        EXPECT_EQ(r.ax.w, 0x6088);  // the status word
        // The line outlives the restart, so an uncleared record would make the next case see two
        // speeds.
        com1.speeds.clear();
    }
    start("bnu");
    fossil(0x0083, 0, bnu_marker, 0);  // the marker needs both registers
    EXPECT_EQ(com1.speeds, std::vector<uint32_t>{1200});
}

// AH bit 0 means received data, bit 5 room in the transmit buffer and bit 6 an empty transmit
// buffer. AL bit 7 follows the carrier and bit 3 is expected in each case. One byte held back with
// data waiting thus gives AH 21h: room, but not empty.
TEST_F(ResidentFossil, StatusBitsComeFromOneCall) {
    // Transmit buffer states: empty, holding one byte, full.
    for (int tx = 0; tx < 3; ++tx) {
        for (bool data : {false, true}) {
            for (bool carrier : {false, true}) {
                start();
                com1.carrier_on = carrier;
                if (tx == 1) {
                    // A full line keeps the byte in the transmit buffer; otherwise it would leave
                    // at once and the state would be empty again.
                    com1.full = true;
                    fossil(0x0141);
                }
                if (tx == 2) fill_transmit_buffer(com1);
                // No idle wait follows the arrival, so the status call has to notice the byte by
                // itself.
                if (data) com1.arrive("x");
                const pc::Registers r = fossil(0x0300);
                const uint8_t ah = static_cast<uint8_t>((data ? 0x01 : 0) | (tx < 2 ? 0x20 : 0) | (tx == 0 ? 0x40 : 0));
                const uint8_t al = static_cast<uint8_t>(0x08 | (carrier ? 0x80 : 0));
                EXPECT_EQ(r.ax.hi(), ah) << tx << data << carrier;
                EXPECT_EQ(r.ax.lo(), al) << tx << data << carrier;
                EXPECT_EQ(r.dx.w, 0);
            }
        }
    }
}

TEST_F(ResidentFossil, TransmitGoesToTheLineOfItsPort) {
    const pc::Registers r = fossil(0x0141, 1);
    fossil(0x0142, 0);
    EXPECT_EQ(r.ax.w, 0x6088);
    EXPECT_EQ(com2.written, "A");
    EXPECT_EQ(com1.written, "B");
}

// The buffer holds 2048 bytes when the FEh byte is sent, so that call has to wait. The hook frees
// the line during the third wait, and the held bytes must go out before the new one, 2049 in
// total.
TEST_F(ResidentFossil, TransmitWithWaitWaitsThroughIdleWaitsWhileTheBufferIsFull) {
    fill_transmit_buffer(com1);
    // Filling the buffer to its last byte must not wait; only the byte after that does.
    EXPECT_EQ(test::machine().waiter.waits, 0);
    EXPECT_EQ(com1.written, "");
    line_to_free = &com1;
    waits_until_free = 3;
    pc::add_idle_hook(free_line_later);
    const pc::Registers r = fossil(0x01FE);
    EXPECT_EQ(test::machine().waiter.waits, 3);
    ASSERT_EQ(com1.written.size(), 2049u);
    for (size_t i = 0; i < 2048; ++i) ASSERT_EQ(static_cast<uint8_t>(com1.written[i]), i & 0xFF) << i;
    EXPECT_EQ(static_cast<uint8_t>(com1.written[2048]), 0xFE);
    // The status shows the transmit buffer empty again, so the backlog had drained before the call
    // returned.
    EXPECT_EQ(r.ax.w, 0x6088);
}

// The byte comes back in AL with AH zero. Both bytes are there already, so no idle wait may be
// spent on them.
TEST_F(ResidentFossil, ReceiveTakesBytesInOrder) {
    com1.arrive("ab");
    EXPECT_EQ(fossil(0x0200).ax.w, 0x0061);
    EXPECT_EQ(fossil(0x0200).ax.w, 0x0062);
    EXPECT_EQ(test::machine().waiter.waits, 0);
}

// Uses the same countdown and line pointer as free_line_later, but delivers a byte instead of
// freeing the line.
void arrive_z_later() {
    if (--waits_until_free == 0) line_to_free->arrive("Z");
}

TEST_F(ResidentFossil, ReceiveOnAnEmptyBufferWaitsThroughIdleWaits) {
    line_to_free = &com1;
    waits_until_free = 2;
    pc::add_idle_hook(arrive_z_later);
    EXPECT_EQ(fossil(0x0200).ax.w, 0x005A);
    EXPECT_EQ(test::machine().waiter.waits, 2);
}

// An empty buffer answers FFFFh at once, where a receive would wait. A waiting byte comes back
// with AH zero, so even a byte of FFh could not be mistaken for empty.
TEST_F(ResidentFossil, PeekShowsTheNextByteWithoutTakingIt) {
    EXPECT_EQ(fossil(0x0C00).ax.w, 0xFFFF);
    com1.arrive("Qr");
    EXPECT_EQ(fossil(0x0C00).ax.w, 0x0051);
    EXPECT_EQ(fossil(0x0C00).ax.w, 0x0051);
    EXPECT_EQ(fossil(0x0200).ax.w, 0x0051);
    EXPECT_EQ(fossil(0x0C00).ax.w, 0x0072);
}

// One idle wait serves both ports and takes no more than the receive buffer can hold: of 5000
// bytes 4096 move and 904 stay on the line.
TEST_F(ResidentFossil, IdleWaitsPullLineInputIntoTheReceiveBuffer) {
    com1.arrive(std::string(5000, 'k'));
    com2.arrive("m");
    pc::idle_wait();
    EXPECT_EQ(com1.incoming.size(), 5000u - 4096u);  // the rest waits on the line
    EXPECT_TRUE(com2.incoming.empty());
    EXPECT_EQ(fossil(0x0300, 1).ax.hi() & 0x01, 0x01);
}

TEST_F(ResidentFossil, PurgeInputDropsWhatTheBufferHolds) {
    com1.arrive("abc");
    // Moves the bytes from the line into the receive buffer, so that the purge has something
    // buffered to drop.
    pc::idle_wait();
    const pc::Registers in = with(0x0A00);
    pc::Registers r = in;
    pc::intr(0x14, r);
    EXPECT_EQ(r, in);
    EXPECT_EQ(fossil(0x0300).ax.hi() & 0x01, 0);
    com1.arrive("d");
    EXPECT_EQ(fossil(0x0200).ax.w, 0x0064);
}

TEST_F(ResidentFossil, PurgeOutputDropsWhatWasNotSent) {
    com1.full = true;
    fossil(0x0178);
    fossil(0x0179);
    const pc::Registers in = with(0x0900);
    pc::Registers r = in;
    pc::intr(0x14, r);
    EXPECT_EQ(r, in);
    com1.full = false;
    // The line accepts bytes again, so anything the purge had left behind would go out during this
    // wait.
    pc::idle_wait();
    EXPECT_EQ(com1.written, "");
    EXPECT_EQ(fossil(0x0300).ax.hi(), 0x60);
}

// Either purge, as the first call on a port, brings DTR up; the purges that follow must not report
// it to the line again.
TEST_F(ResidentFossil, APurgeOfAPortNeverInitialisedRaisesItsDtrOnce) {
    for (uint16_t first : {uint16_t{0x0900}, uint16_t{0x0A00}}) {
        start();
        com2.dtr_changes.clear();
        fossil(first, 1);
        EXPECT_EQ(com2.dtr_changes, std::vector<bool>{true}) << std::hex << first;
        EXPECT_TRUE(com1.dtr_changes.empty());
        fossil(0x0900, 1);
        fossil(0x0A00, 1);
        EXPECT_EQ(com2.dtr_changes, std::vector<bool>{true}) << std::hex << first;
    }
    // After an initialise DTR is already up.
    start();
    fossil(0x0400);
    fossil(0x0900);
    fossil(0x0A00);
    EXPECT_EQ(com1.dtr_changes, std::vector<bool>{true});
}

// Both bytes are held back until the hook frees the line on the fourth wait. The flush must
// neither return before that nor wait once more afterwards.
TEST_F(ResidentFossil, FlushOutputReturnsWhenEverythingIsSent) {
    com1.full = true;
    fossil(0x0131);
    fossil(0x0132);
    line_to_free = &com1;
    waits_until_free = 4;
    pc::add_idle_hook(free_line_later);
    fossil(0x0800);
    EXPECT_EQ(test::machine().waiter.waits, 4);
    EXPECT_EQ(com1.written, "12");
}

TEST_F(ResidentFossil, DriverInformationRecord) {
    start("BNU 1.70 test");
    fossil(0x0023);  // 38400 8N1
    com1.arrive("xyz");
    // Set before "hello" is sent so that its five bytes stay buffered, which gives 2048 - 5 = 2043
    // free in the record. The three received bytes likewise leave 4096 - 3 = 4093.
    com1.full = true;
    for (char c : std::string("hello")) fossil(static_cast<uint16_t>(0x0100 | c));
    const uint16_t segment = pc::far_allocate(32);
    // A fill value that shows which bytes the driver wrote; those before and after the record must
    // still hold it.
    for (uint16_t i = 0; i < 32; ++i) *pc::memory_at(segment, i) = 0xEE;

    pc::Registers in = with(0x1B00, 0, 0, 19);
    in.es = segment;
    // An offset other than zero proves that DI is honoured: the 19 bytes land at 4 to 22.
    in.di = 4;
    pc::Registers r = in;
    pc::intr(0x14, r);
    EXPECT_EQ(r.ax.w, 19);
    EXPECT_EQ(r.cx.w, 19);
    EXPECT_EQ(r.es, segment);
    EXPECT_EQ(r.di, 4);

    std::array<uint8_t, 32> got;
    for (uint16_t i = 0; i < 32; ++i) got[i] = *pc::memory_at(segment, i);
    // The segment is stored low byte first at record offsets 6 and 7. Its value depends on memory
    // allocation, so the expected record copies it and the checks below test it separately.
    const uint16_t id_segment = static_cast<uint16_t>(got[4 + 6] | got[4 + 7] << 8);
    const std::array<uint8_t, 32> expected{0xEE,    0xEE,    0xEE, 0xEE, 19,   0,  // record size
                                           5,       1,                    // interface revision, driver revision
                                           0,       0,                    // identification offset
                                           got[10], got[11],              // identification segment, checked below
                                           0x00,    0x10,    0xFD, 0x0F,  // receive buffer 4096, 4093 free
                                           0x00,    0x08,    0xFB, 0x07,  // transmit buffer 2048, 2043 free
                                           80,      25,      0x23,        // screen, line parameters
                                           0xEE,    0xEE,    0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(got, expected);
    EXPECT_NE(id_segment, 0);
    EXPECT_NE(id_segment, segment);
    // Thirteen characters and the closing zero. The explicit length keeps that zero in the
    // comparison.
    const std::string id_text(reinterpret_cast<const char*>(pc::memory_at(id_segment, 0)), 14);
    EXPECT_EQ(id_text, std::string("BNU 1.70 test\0", 14));
}

// With room for three bytes the record is cut off, and AX reports the three copied. The size field
// inside it still says 19.
TEST_F(ResidentFossil, DriverInformationCopiesOnlyCxBytes) {
    const uint16_t segment = pc::far_allocate(32);
    for (uint16_t i = 0; i < 32; ++i) *pc::memory_at(segment, i) = 0xEE;
    pc::Registers r = with(0x1B00, 0, 0, 3);
    r.es = segment;
    pc::intr(0x14, r);
    EXPECT_EQ(r.ax.w, 3);
    const std::vector<uint8_t> got(pc::memory_at(segment, 0), pc::memory_at(segment, 0) + 5);
    EXPECT_EQ(got, (std::vector<uint8_t>{19, 0, 5, 0xEE, 0xEE}));
}

TEST_F(ResidentFossil, AnEmptyStatusPollCountsTowardsAnIdleWait) {
    // Starts at 1 and so makes one poll fewer than the limit; the next poll is the one that must
    // trigger the wait.
    for (int i = 1; i < pc::polls_before_idle; ++i) fossil(0x0300);
    EXPECT_EQ(test::machine().waiter.waits, 0);
    fossil(0x0300);
    EXPECT_EQ(test::machine().waiter.waits, 1);
}

// The BIOS holds int 14h then: every call answers AH = FFh, a port that is not there, and
// leaves the line alone.
TEST(ResidentFossilNotLoaded, IntFourteenAnswersNoSuchPort) {
    test::FakeLine com1;
    // The first configuration is all defaults and the second only names a driver: an
    // identification without fossil_loaded must not load one.
    MachineConfig configs[2];
    configs[1].fossil_id = "BNU";
    for (const MachineConfig& c : configs) {
        test::start_test_machine(c, nullptr, {&com1, nullptr, nullptr, nullptr});
        com1.arrive("a");
        for (uint16_t ax :
             std::array<uint16_t, 10>{0x0400, 0x0500, 0x0083, 0x0141, 0x0200, 0x0300, 0x0800, 0x0900, 0x0A00, 0x1B00}) {
            const pc::Registers in = with(ax, 0, 0, 19);
            pc::Registers r = in;
            pc::intr(0x14, r);
            pc::Registers answer = in;
            answer.ax.set_hi(0xFF);
            EXPECT_EQ(r, answer) << std::hex << ax;
        }
        pc::idle_wait();
        EXPECT_TRUE(com1.dtr_changes.empty());
        EXPECT_TRUE(com1.speeds.empty());
        EXPECT_EQ(com1.written, "");
        EXPECT_EQ(com1.incoming.size(), 1u);
        // The line is reused for the second configuration, where a leftover byte would make the
        // count 2.
        com1.incoming.clear();
    }
}

// Here the registers come back unchanged, without the FFh in AH that the BIOS gives. A driver
// information record would have put 19 into the first byte of the buffer.
TEST(ResidentFossilNotLoaded, ADigiDriverShowsNoFossil) {
    test::FakeLine com1;
    MachineConfig c;
    c.digi_loaded = true;
    test::start_test_machine(c, nullptr, {&com1, nullptr, nullptr, nullptr});
    const uint16_t segment = pc::far_allocate(19);
    for (uint16_t ax : std::array<uint16_t, 2>{0x0400, 0x1B00}) {
        pc::Registers in = with(ax, 0, 0, 19);
        in.es = segment;
        pc::Registers r = in;
        pc::intr(0x14, r);
        EXPECT_EQ(r, in) << std::hex << ax;
    }
    EXPECT_EQ(*pc::memory_at(segment, 0), 0);
}

// The initialise call gets the FOSSIL signature, and function 06h changes no register, so the Digi
// driver does not answer in its place.
TEST(ResidentFossilAndDigi, TheFossilOwnsIntFourteenWhenBothAreLoaded) {
    test::FakeLine com1;
    MachineConfig c;
    c.fossil_loaded = true;
    c.digi_loaded = true;
    test::start_test_machine(c, nullptr, {&com1, nullptr, nullptr, nullptr});
    EXPECT_EQ(fossil(0x0400).ax.w, 0x1954);
    const pc::Registers in = with(0x06FF);
    pc::Registers r = in;
    pc::intr(0x14, r);
    EXPECT_EQ(r, in);  // no Digi identification
}

}  // namespace
