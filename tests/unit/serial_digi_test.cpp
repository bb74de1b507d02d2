/*
 * Checks what the Digi driver asks of int 14h and how it reads the answers. Most tests put a
 * script on int 14h that fills in the registers, then compare the logged calls. The others use the
 * test machine's resident driver and look at what reaches a fake line. The port number and the
 * transmitter state are globals that the driver reads or updates, so tests set them first, often
 * to the opposite of the expected result. The log is cleared just before the call under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/interrupts.h"
#include "serial/digi.h"
#include "tests/support/fake_line.h"
#include "tests/support/test_machine.h"
#include "tests/unit/interrupt_calls.h"
#include "tests/unit/serial_int14_script.h"

namespace {

using test::call;
using test::logged_calls;
using test::regs;

class SerialDigi : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // Turns the Digi driver on whatever the given configuration says, so a test fills in only the
    // fields it cares about. Lines exist on ports 0 and 1 alone. The driver's globals outlive a
    // machine, hence the reset. Logging is switched on last, and a test that does not clear the
    // log counts on finding it empty here.
    void start(pc::backend::MachineConfig c = {}) {
        c.digi_loaded = true;
        test::start_test_machine(c, nullptr, {&com1, &com2, nullptr, nullptr});
        digi_reset();
        pc::set_call_logging(true);
    }

    test::FakeLine com1;
    test::FakeLine com2;
};

TEST_F(SerialDigi, ResetAddressesPortZeroWithTheTransmitterNotReady) {
    // Both values differ from the reset ones, so the checks fail if the reset leaves either
    // untouched.
    digi_port = 3;
    digi_tx_ready = true;
    digi_reset();
    EXPECT_EQ(digi_port, 0);
    EXPECT_FALSE(digi_tx_ready);
}

// A Digi driver as a test scripts it: the name at ES:BX, a version answer and a model
// answer, either of which may be "unknown" (AH = FFh).
struct DigiAnswers {
    std::string name;
    bool version_known = true;
    uint16_t version_bx = 5;
    uint16_t version_ax = 0x0102;
    bool model_known = true;
    uint16_t model_ax = 3;
};

// Plays the driver's side of the three identification calls, told apart by AL. Other functions
// leave the registers alone. BX = 3 skips the filler in front of the name, so a driver that
// ignored the offset would return the dashes.
void answer_identity(const DigiAnswers& a, uint16_t name_segment, pc::Registers& r) {
    if (r.ax.hi() != 0x06) return;
    switch (r.ax.lo()) {
        case 0xFF:
            r.es = name_segment;
            r.bx.w = 3;
            r.ax.w = 0xFFFF;  // the name call's AH is not looked at
            break;
        case 0x01:
            // BX gets a number that must not turn up in the text once AH says the version is
            // unknown.
            if (!a.version_known) {
                r.ax.w = 0xFF00;
                r.bx.w = 77;
                break;
            }
            r.bx.w = a.version_bx;
            r.ax.w = a.version_ax;
            break;
        // AL = 5 would be a valid model, so the FFh in AH has to be tested before AL is used.
        case 0x02: r.ax.w = a.model_known ? a.model_ax : 0xFF05; break;
        default: break;
    }
}

struct IdentifyCase {
    DigiAnswers answers;
    std::string expected;
};

TEST_F(SerialDigi, IdentificationTexts) {
    const std::string z(1, '\0');
    auto only_model = [](uint16_t model) {
        DigiAnswers a{"DGX"};
        a.model_ax = model;
        return a;
    };
    DigiAnswers no_version{"DGX"};
    no_version.version_known = false;
    DigiAnswers no_model{"DGX"};
    no_model.model_known = false;
    DigiAnswers neither{"DGX"};
    neither.version_known = false;
    neither.model_known = false;
    // AL = FFh does not mean unknown; only AH is tested for that.
    DigiAnswers release_255{"DGX"};
    release_255.version_ax = 0x00FF;
    release_255.version_bx = 0;
    DigiAnswers model_in_al{"DGX"};
    model_in_al.model_ax = 0x7E02;  // only AL is the model

    // The name is at most 8 bytes and includes its closing zero if that falls within them: 7
    // letters keep the zero, 8 or more do not. The release is the whole of AX in decimal, 0102h
    // giving 258, and follows the model without a space. Models without a name appear as a number,
    // so model 7 gives "7258". An unknown version drops its text and leaves a space where the
    // release would be.
    const IdentifyCase cases[] = {
        {only_model(1), "DGX" + z + " Version[5] : COM/Xi258"},
        {only_model(2), "DGX" + z + " Version[5] : MC/Xi258"},
        {only_model(3), "DGX" + z + " Version[5] : PC/Xe258"},
        {only_model(4), "DGX" + z + " Version[5] : PC/Xi258"},
        {only_model(5), "DGX" + z + " Version[5] : PC/Xm258"},
        {only_model(7), "DGX" + z + " Version[5] : 7258"},
        {only_model(0), "DGX" + z + " Version[5] : 0258"},
        {only_model(255), "DGX" + z + " Version[5] : 255258"},
        {model_in_al, "DGX" + z + " Version[5] : MC/Xi258"},
        {no_version, "DGX" + z + "PC/Xe "},
        {no_model, "DGX" + z + " Version[5] : 258"},
        {neither, "DGX" + z + " "},
        {release_255, "DGX" + z + " Version[0] : PC/Xe255"},
        {DigiAnswers{"ABCDEFG"}, "ABCDEFG" + z + " Version[5] : PC/Xe258"},
        {DigiAnswers{"ABCDEFGH"}, "ABCDEFGH Version[5] : PC/Xe258"},
        {DigiAnswers{"LONGERNAME"}, "LONGERNA Version[5] : PC/Xe258"},
        {DigiAnswers{""}, z + " Version[5] : PC/Xe258"},
    };
    for (const IdentifyCase& c : cases) {
        // Three bytes in front of the name, and something after it that is not to be read.
        const uint16_t name_segment = test::far_bytes("---" + c.answers.name + z + "TAIL");
        test::script_int14([&](pc::Registers& r) { answer_identity(c.answers, name_segment, r); });
        digi_port = 1;
        pc::clear_call_log();
        // Old content shows that the text is replaced and not added to.
        rt::Text text = "old";
        digi_identify(text);
        EXPECT_EQ(text.str(), c.expected);
        // All three calls are made even if the version is unknown, each with the port in DX.
        EXPECT_EQ(logged_calls(), (std::vector{call(0x14, regs(0x06FF, 0, 0, 1)), call(0x14, regs(0x0601, 0, 0, 1)),
                                               call(0x14, regs(0x0602, 0, 0, 1))}));
    }
}

TEST_F(SerialDigi, IdentificationOfTheResidentDriver) {
    pc::backend::MachineConfig c;
    c.digi_name = "DIGIDRV";
    c.digi_version = 5;
    c.digi_release = 2;
    c.digi_model = 4;
    start(c);
    rt::Text text;
    digi_identify(text);
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(text.str(), std::string("DIGIDRV\0 Version[5] : PC/Xi2", 28));

    c.digi_knows_version = false;
    c.digi_knows_model = false;
    start(c);
    digi_identify(text);
    EXPECT_EQ(text.str(), std::string("DIGIDRV\0 ", 9));
}

// Only an AH of exactly FFh from the first call is a failure; FEh and 80h, which also have the top
// bit set, are not. The two later calls are made even after a failed open.
TEST_F(SerialDigi, OpenIsThreeCallsAndFailsOnlyOnFFFromTheFirst) {
    for (uint8_t open_ah : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0xFE}, uint8_t{0x80}}) {
        // F4h and 05h answering FFh change nothing.
        test::script_int14([&](pc::Registers& r) {
            r.ax.set_hi(r.ax.hi() == 0x0C ? open_ah : 0xFF);
            r.bx.w = 0xFFFF;
        });
        digi_port = 2;
        // Set to true so that the check below proves that the open clears it.
        digi_tx_ready = true;
        pc::clear_call_log();
        EXPECT_EQ(digi_open(), open_ah != 0xFF) << int{open_ah};
        EXPECT_FALSE(digi_tx_ready);
        EXPECT_EQ(logged_calls(), (std::vector{call(0x14, regs(0x0C00, 0, 0, 2)), call(0x14, regs(0xF400, 0, 0, 2)),
                                               call(0x14, regs(0x0500, 0, 0, 2))}));
    }
}

TEST_F(SerialDigi, OpenOfTheResidentDriverRaisesDtr) {
    digi_port = 1;
    EXPECT_TRUE(digi_open());
    // Digi ports count from 0, so port 1 is the second line.
    EXPECT_EQ(com2.dtr_changes, std::vector<bool>{true});
    digi_port = 2;  // no line on this port: not on the board
    EXPECT_FALSE(digi_open());
}

// The error bits are 80h, 08h, 04h and 02h, together 8Eh. 63h fails because of its bit 1 alone,
// while 71h has none of the four and passes.
TEST_F(SerialDigi, ReceiveWithAnErrorBitYieldsZeroAndFalse) {
    struct Case {
        uint8_t status;
        bool taken;
    };
    const Case cases[] = {
        {0x80, false}, {0x08, false}, {0x04, false}, {0x02, false}, {0x8E, false}, {0x63, false},
        {0x00, true},  {0x01, true},  {0x10, true},  {0x20, true},  {0x40, true},  {0x71, true},
    };
    for (const Case& c : cases) {
        // The status call reports a waiting character, without which the receive would stop before
        // reading. The read then brings the line status in AH and the character in AL.
        test::script_int14([&](pc::Registers& r) {
            if (r.ax.hi() == 0x03)
                r.ax.w = 0x0100;
            else if (r.ax.hi() == 0x02)
                r.ax.w = static_cast<uint16_t>(c.status << 8 | 'x');
        });
        digi_port = 1;
        pc::clear_call_log();
        // A value that is neither the character nor zero, so a refused receive must really store
        // the zero.
        uint8_t ch = 0x55;
        EXPECT_EQ(digi_receive(ch), c.taken) << std::hex << int{c.status};
        EXPECT_EQ(ch, c.taken ? 'x' : 0) << std::hex << int{c.status};
        EXPECT_EQ(logged_calls(), (std::vector{call(0x14, regs(0x0300, 0, 0, 1)), call(0x14, regs(0x0200, 0, 0, 1))}));
    }
}

TEST_F(SerialDigi, ReceiveWithNothingWaitingMakesOnlyTheStatusCall) {
    uint8_t ch = 0x55;
    EXPECT_FALSE(digi_receive(ch));
    EXPECT_EQ(ch, 0);
    // Compared before the byte arrives, while the log holds just the first attempt.
    EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(0x0300))});

    com1.arrive("k");
    EXPECT_TRUE(digi_receive(ch));
    EXPECT_EQ(ch, 'k');
}

struct StatusCase {
    uint16_t ax;
    bool ready;
    bool carrier;
    bool tx_ready;
};

// The bits are 0100h for a waiting character, 0080h for the carrier and 2000h for the transmitter,
// 2180h in all. DE7Fh is every other bit, and gives false three times.
TEST_F(SerialDigi, StatusBitsOfOneCall) {
    const StatusCase cases[] = {
        {0x0000, false, false, false}, {0x0100, true, false, false}, {0x0080, false, true, false},
        {0x2000, false, false, true},  {0x21FF, true, true, true},   {0x8001, false, false, false},
        {0xDE7F, false, false, false}, {0xFFFF, true, true, true},   {0x20FE, false, true, true},
    };
    for (const StatusCase& c : cases) {
        test::script_int14([&](pc::Registers& r) {
            if (r.ax.hi() == 0x03) r.ax.w = c.ax;
        });
        digi_port = 3;
        pc::clear_call_log();
        EXPECT_EQ(digi_char_ready(), c.ready) << std::hex << c.ax;
        // Set to the wrong value after `digi_char_ready`, so the expected state can only come from
        // the carrier call.
        digi_tx_ready = !c.tx_ready;
        EXPECT_EQ(digi_carrier(), c.carrier) << std::hex << c.ax;
        EXPECT_EQ(digi_tx_ready, c.tx_ready) << std::hex << c.ax;
        EXPECT_EQ(logged_calls(), (std::vector{call(0x14, regs(0x0300, 0, 0, 3)), call(0x14, regs(0x0300, 0, 0, 3))}));
    }
}

TEST_F(SerialDigi, SendTakesTheTransmitterStateFromAhBit5) {
    for (uint8_t ah : {uint8_t{0x20}, uint8_t{0x60}, uint8_t{0xFF}, uint8_t{0x00}, uint8_t{0xDF}, uint8_t{0x80}}) {
        test::script_int14([&](pc::Registers& r) {
            // AL has bit 5 set in every answer, so code that tested AL instead of AH would fail
            // for 00h, DFh and 80h.
            if (r.ax.hi() == 0x01) r.ax.w = static_cast<uint16_t>(ah << 8 | 0x20);
        });
        digi_tx_ready = !(ah & 0x20);
        pc::clear_call_log();
        digi_send(0xC4);
        EXPECT_EQ(digi_tx_ready, (ah & 0x20) != 0) << std::hex << int{ah};
        EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(0x01C4))});
    }
}

TEST_F(SerialDigi, SpeedFlushAndClose) {
    struct Case {
        const char* name;
        std::function<void()> operation;
        std::vector<test::Call> calls;
    };
    // The speed call carries no speed, and the close makes no call at all.
    const Case cases[] = {
        {"set speed", digi_set_speed, {call(0x14, regs(0x0900, 0, 0, 1))}},
        {"flush output", digi_flush_output, {call(0x14, regs(0x1100, 0, 0, 1))}},
        {"close", digi_close, {}},
    };
    for (const Case& c : cases) {
        digi_port = 1;
        pc::clear_call_log();
        c.operation();
        EXPECT_EQ(logged_calls(), c.calls) << c.name;
    }
}

TEST_F(SerialDigi, SendAndFlushOnTheResidentDriver) {
    digi_port = 1;
    ASSERT_TRUE(digi_open());
    digi_send('o');
    digi_send('k');
    EXPECT_TRUE(digi_tx_ready);
    // The output is flushed before the line's bytes are compared.
    digi_flush_output();
    EXPECT_EQ(com2.written, "ok");
    EXPECT_TRUE(digi_carrier());
    com2.carrier_on = false;
    EXPECT_FALSE(digi_carrier());
}

}  // namespace
