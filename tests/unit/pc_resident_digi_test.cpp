/*
 * Exercises the resident serial driver behind int 14h, with two fake lines as its ports. Each call
 * sets AX, DX and BX, raises the interrupt and checks the registers that come back along with what
 * reached the line. A line marked full takes no bytes, so they gather in the driver's transmit
 * buffer until an idle wait finds room. The last test makes the same calls with the driver absent.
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

// Builds the registers without making the call, so that a test can keep them to compare with the
// answer.
pc::Registers with(uint16_t ax, uint16_t dx = 0, uint16_t bx = 0) {
    pc::Registers r;
    r.ax.w = ax;
    r.bx.w = bx;
    r.dx.w = dx;
    return r;
}

// AH selects the function, AL carries its argument or the byte to send, and DX is the port.
pc::Registers digi(uint16_t ax, uint16_t dx = 0, uint16_t bx = 0) {
    pc::Registers r = with(ax, dx, bx);
    pc::intr(0x14, r);
    return r;
}

test::FakeLine* line_to_free = nullptr;
// Set this and line_to_free before adding the hook. The count frees the line once, on reaching
// zero, and runs on below it after that.
int waits_until_free = 0;
void free_line_later() {
    if (--waits_until_free == 0) line_to_free->full = false;
}

class ResidentDigi : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // SetUp has already started a plain machine; a test that needs other settings calls this again
    // with its own.
    void start(MachineConfig c = {}) {
        c.digi_loaded = true;
        test::start_test_machine(c, nullptr, {&com1, &com2, nullptr, nullptr});
    }

    test::FakeLine com1;
    test::FakeLine com2;
};

TEST_F(ResidentDigi, OpenRaisesDtrOfAPortOnTheBoard) {
    const pc::Registers r = digi(0x0C00, 1, 0x1234);
    EXPECT_EQ(r.ax.w, 0x0000);
    EXPECT_EQ(r.bx.w, 0x1234);
    EXPECT_EQ(r.dx.w, 1);
    EXPECT_EQ(com2.dtr_changes, std::vector<bool>{true});
    EXPECT_TRUE(com1.dtr_changes.empty());
}

TEST_F(ResidentDigi, OpenOfAPortNotOnTheBoardAnswersFF) {
    // Ports 0 and 1 have lines; 2 is the first without one.
    for (uint16_t port : std::array<uint16_t, 3>{2, 4, 0xFFFF}) {
        const pc::Registers r = digi(0x0C37, port);
        // Only AH changes to FFh; AL comes back as it was sent.
        EXPECT_EQ(r.ax.w, 0xFF37) << port;
        EXPECT_EQ(r.dx.w, port);
        // The other functions of such a port are not answered.
        for (uint16_t ax : std::array<uint16_t, 4>{0x0300, 0x0141, 0x06FF, 0x1100}) {
            const pc::Registers in = with(ax, port);
            pc::Registers other = in;
            pc::intr(0x14, other);
            EXPECT_EQ(other, in) << std::hex << ax;
        }
    }
}

TEST_F(ResidentDigi, PortControlAndSpeedAreAcceptedAndChangeNothing) {
    EXPECT_EQ(digi(0xF400, 0, 0x5555).ax.w, 0x0000);
    EXPECT_EQ(digi(0xF400, 0, 0x5555).bx.w, 0x5555);
    EXPECT_EQ(digi(0x0900).ax.w, 0x0000);
    EXPECT_TRUE(com1.speeds.empty());
    EXPECT_TRUE(com1.dtr_changes.empty());
}

TEST_F(ResidentDigi, ModemControlReadsDtrAndRtsIntoBl) {
    // Only BL is written, so BH keeps its AAh. Before the open both signals are off.
    EXPECT_EQ(digi(0x0500, 0, 0xAAAA).bx.w, 0xAA00);
    digi(0x0C00);
    const pc::Registers r = digi(0x0500, 0, 0xAAAA);
    EXPECT_EQ(r.bx.w, 0xAA03);
    // AH 60h: transmitter with room and empty. AL 90h: carrier (80h) and clear to send (10h).
    EXPECT_EQ(r.ax.w, 0x6090);  // the status word
    EXPECT_EQ(digi(0x0501, 0, 0xAAAA).ax.w, 0xFF01);
}

TEST_F(ResidentDigi, StatusBitsComeFromOneCall) {
    for (int tx = 0; tx < 3; ++tx) {  // transmit buffer empty, holding one byte, full
        for (bool data : {false, true}) {
            for (bool carrier : {false, true}) {
                for (bool cts : {false, true}) {
                    start();
                    com1.carrier_on = carrier;
                    com1.cts_on = cts;
                    if (tx > 0) com1.full = true;
                    // Sends nothing, one byte, or the 2048 that fill the buffer; the full line
                    // keeps them there.
                    for (int i = 0; i < (tx == 1 ? 1 : tx == 2 ? 2048 : 0); ++i) digi(0x0141);
                    if (data) com1.arrive("x");
                    const pc::Registers r = digi(0x0300);
                    const uint8_t ah =
                        static_cast<uint8_t>((data ? 0x01 : 0) | (tx < 2 ? 0x20 : 0) | (tx == 0 ? 0x40 : 0));
                    const uint8_t al = static_cast<uint8_t>((carrier ? 0x80 : 0) | (cts ? 0x10 : 0));
                    EXPECT_EQ(r.ax.hi(), ah) << tx << data << carrier << cts;
                    EXPECT_EQ(r.ax.lo(), al) << tx << data << carrier << cts;
                }
            }
        }
    }
}

TEST_F(ResidentDigi, TransmitReportsRoomInAh) {
    pc::Registers r = digi(0x0141, 1);
    // The line takes the byte at once, so the buffer is already empty again when the status is
    // made.
    EXPECT_EQ(r.ax.w, 0x6041);
    EXPECT_EQ(com2.written, "A");
    EXPECT_EQ(com1.written, "");

    com1.full = true;
    // One byte short of full: there is room, but the buffer is not empty, hence 20h without 40h.
    for (int i = 0; i < 2047; ++i) EXPECT_EQ(digi(0x0130).ax.hi(), 0x20);
    EXPECT_EQ(digi(0x0131).ax.w, 0x0031);  // the buffer is full now
    EXPECT_EQ(digi(0x0132).ax.w, 0x8032);  // no room: timed out, the byte is not taken
    com1.full = false;
    pc::idle_wait();
    // The 2047 zeros and the "1" that filled the buffer go out; the refused "2" does not.
    EXPECT_EQ(com1.written, std::string(2047, '0') + "1");
    EXPECT_EQ(test::machine().waiter.waits, 1);
}

TEST_F(ResidentDigi, ReceiveGivesTheByteAndTheLineStatus) {
    com1.arrive("ab");
    EXPECT_EQ(digi(0x0200).ax.w, 0x6161);  // data still ready after this one
    EXPECT_EQ(digi(0x0200).ax.w, 0x6062);
    // 80h for the time-out on top of the transmitter's 60h. A receive with nothing there does not
    // wait for a byte.
    EXPECT_EQ(digi(0x0200).ax.w, 0xE000);  // nothing there: time-out at once
    EXPECT_EQ(test::machine().waiter.waits, 0);
}

TEST_F(ResidentDigi, IdentificationName) {
    MachineConfig c;
    c.digi_name = "XIBOARD DRIVER";
    start(c);
    const pc::Registers r = digi(0x06FF, 0, 0x1234);
    EXPECT_EQ(r.ax.hi(), 0x00);
    EXPECT_NE(r.es, 0);
    // Fourteen characters and the closing zero, read from the address in ES:BX.
    const std::string name(reinterpret_cast<const char*>(pc::memory_at(r.es, r.bx.w)), 15);
    EXPECT_EQ(name, std::string("XIBOARD DRIVER\0", 15));
}

TEST_F(ResidentDigi, IdentificationVersionAndModel) {
    MachineConfig c;
    c.digi_version = 417;
    c.digi_release = 0x0102;
    c.digi_model = 7;
    start(c);
    pc::Registers r = digi(0x0601, 0, 0x9999);
    // The release comes back in AX and the version in BX; the model, below, comes in AX and leaves
    // BX alone.
    EXPECT_EQ(r.ax.w, 0x0102);
    EXPECT_EQ(r.bx.w, 417);
    r = digi(0x0602, 0, 0);
    EXPECT_EQ(r.ax.w, 0x0007);
    EXPECT_EQ(r.bx.w, 0);
}

TEST_F(ResidentDigi, PartsTheDriverDoesNotKnowAnswerFF) {
    MachineConfig c;
    c.digi_knows_version = false;
    c.digi_knows_model = false;
    start(c);
    // 0603h and 0600h are no known parts; the first two are refused because of the settings above.
    for (uint16_t ax : std::array<uint16_t, 4>{0x0601, 0x0602, 0x0603, 0x0600}) {
        const pc::Registers r = digi(ax, 0, 0x4321);
        EXPECT_EQ(r.ax.w, 0xFF00 | (ax & 0xFF)) << std::hex << ax;
        EXPECT_EQ(r.bx.w, 0x4321);
    }
    EXPECT_EQ(digi(0x06FF).ax.hi(), 0x00);  // the name is always known
}

TEST_F(ResidentDigi, FlushOutputWaitsThroughIdleWaitsUntilSent) {
    com1.full = true;
    digi(0x0158);
    digi(0x0159);
    line_to_free = &com1;
    waits_until_free = 3;
    pc::add_idle_hook(free_line_later);
    EXPECT_EQ(digi(0x1100).ax.hi(), 0x00);
    // The line frees up at the third wait, and the flush returns only once both bytes are out.
    EXPECT_EQ(test::machine().waiter.waits, 3);
    EXPECT_EQ(com1.written, "XY");
}

TEST_F(ResidentDigi, AStatusPollWithNoRoomCountsTowardsAnIdleWait) {
    // The toolkit waits for room by polling status: that poll must let the line drain.
    com1.full = true;
    for (int i = 0; i < 2048; ++i) digi(0x0141);
    com1.arrive("k");  // data ready does not stop the count while the transmitter is stuck
    line_to_free = &com1;
    waits_until_free = 1;
    pc::add_idle_hook(free_line_later);
    // Counts the polls that find no room, and the assertion in the loop keeps a stuck line from
    // looping for ever. Exactly a full run of them fails before one finds room.
    int polls = 0;
    while ((digi(0x0300).ax.hi() & 0x20) == 0) ASSERT_LE(++polls, pc::polls_before_idle);
    EXPECT_EQ(polls, pc::polls_before_idle);
    EXPECT_EQ(test::machine().waiter.waits, 1);
}

// The BIOS holds int 14h then: every call answers AH = FFh, so the open fails as for a port
// that is not there, and the line is left alone.
TEST(ResidentDigiNotLoaded, IntFourteenAnswersNoSuchPort) {
    test::FakeLine com1;
    test::start_test_machine({}, nullptr, {&com1, nullptr, nullptr, nullptr});
    com1.arrive("a");
    for (uint16_t ax : std::array<uint16_t, 11>{0x0C00, 0xF400, 0x0500, 0x0141, 0x0200, 0x0300, 0x06FF, 0x0601, 0x0602,
                                                0x0900, 0x1100}) {
        const pc::Registers in = with(ax);
        pc::Registers r = in;
        pc::intr(0x14, r);
        // The expected answer is the input with only AH changed, which checks every other register
        // as well.
        pc::Registers answer = in;
        answer.ax.set_hi(0xFF);
        EXPECT_EQ(r, answer) << std::hex << ax;
    }
    pc::idle_wait();
    EXPECT_TRUE(com1.dtr_changes.empty());
    EXPECT_EQ(com1.written, "");
    // The byte that arrived is still on the line: without the driver not even an idle wait fetches
    // it.
    EXPECT_EQ(com1.incoming.size(), 1u);
}

}  // namespace
