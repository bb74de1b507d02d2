/*
 * Checks the dispatcher, which passes each serial operation to the internal UART driver, a FOSSIL
 * or a Digi driver, as `active_driver` says. The column tests walk one driver through open, speed,
 * send, receive, status, drain and close; the others cover waiting, lost carriers and odd ports.
 * Dispatcher ports count from 1, while the FOSSIL and Digi calls carry the number less one in DX.
 * All driver state is global, so a test starts the machine, selects a driver and then opens. The
 * last tests cover `door_open_port`, which sits on top of this.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "serial/digi.h"
#include "serial/dispatcher.h"
#include "serial/fossil.h"
#include "serial/uart_driver.h"
#include "tests/support/fake_line.h"
#include "tests/support/test_machine.h"
#include "tests/unit/interrupt_calls.h"
#include "tests/unit/serial_int14_script.h"

namespace {

using test::call;
using test::logged_calls;
using test::regs;

// The BNU speed call carries this value in two registers besides AX.
constexpr uint16_t marker = 0x69DC;
// COM1 has its base at 3F8h; the modem control register is at offset 4 and the line control
// register at offset 3.
constexpr uint16_t com1_mcr = 0x3FC;
constexpr uint16_t com1_lcr = 0x3FB;
// IRQs 0 to 7 arrive from vector 8 up, so IRQ 4 is 8 + 4 = 0Ch.
constexpr uint8_t com1_vector = 0x0C;  // IRQ 4
constexpr uint8_t com2_vector = 0x0B;  // IRQ 3

// Something the machine does at each idle wait, as a test sets it.
std::function<void()> at_idle;
// The hook given to the machine. It calls through `at_idle`, so a test can change what happens at
// a wait without adding another hook.
void run_at_idle() {
    if (at_idle) at_idle();
}

class SerialDispatcher : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // Also called in the middle of a test to begin again. It resets the door state and puts the
    // internal driver back, so presets have to be made and a driver selected after it. `at_idle`
    // is emptied because an earlier test's lambda may refer to that test's locals.
    void start(pc::backend::MachineConfig c = {}) {
        test::start_test_machine(c, nullptr, {&com1, &com2, nullptr, nullptr});
        door_state_reset();
        serial_reset();
        at_idle = nullptr;
        pc::add_idle_hook(run_at_idle);
        pc::set_call_logging(true);
    }

    void start_fossil(const std::string& id = "Test FOSSIL") {
        pc::backend::MachineConfig c;
        c.fossil_loaded = true;
        c.fossil_id = id;
        start(c);
    }

    void start_digi() {
        pc::backend::MachineConfig c;
        c.digi_loaded = true;
        start(c);
    }

    // The identification query of the selection is not what a test looks at.
    void select_fossil() {
        // The text is thrown away and the log cleared, so that the log begins with the open.
        rt::Text id;
        serial_select_fossil(id);
        pc::clear_call_log();
    }

    void select_digi() {
        rt::Text id;
        serial_select_digi(id);
        pc::clear_call_log();
    }

    test::FakeLine com1;
    test::FakeLine com2;
};

TEST_F(SerialDispatcher, ResetIsTheProgramStartOfTheDispatcherAndEveryDriver) {
    // Every variable gets a value other than its starting one, so the checks prove that the reset
    // writes each of them.
    active_driver = driver_digi;
    selected_port = 4;
    serial_open_ok = true;
    bnu_fossil = true;
    rx_buffer_size = 16;
    tx_buffer_size = 32;
    fossil_port = 7;
    digi_port = 8;
    digi_tx_ready = true;
    uart_base[0] = 0x100;
    serial_reset();
    EXPECT_EQ(active_driver, driver_internal);
    EXPECT_EQ(selected_port, 1);
    EXPECT_FALSE(serial_open_ok);
    EXPECT_FALSE(bnu_fossil);
    EXPECT_EQ(rx_buffer_size, 2048);
    EXPECT_EQ(tx_buffer_size, 2048);
    EXPECT_EQ(fossil_port, 0);
    EXPECT_EQ(digi_port, 0);
    EXPECT_FALSE(digi_tx_ready);
    EXPECT_EQ(uart_base[0], 0x3F8);
    // The internal driver is the one in its slot: the UART of COM1 comes up.
    serial_open(1);
    EXPECT_TRUE(serial_open_ok);
    // 0Bh is DTR, RTS and OUT2, the last of which lets the UART's interrupts through on a PC.
    EXPECT_EQ(pc::port_in(com1_mcr), 0x0B);
    // The internal driver works on the ports and makes no int 14h call.
    EXPECT_TRUE(logged_calls().empty());
}

TEST_F(SerialDispatcher, BuiltInPortTableAndItsInstallation) {
    std::array<uint16_t, 4> base{};
    std::array<uint8_t, 4> irq{};
    serial_default_ports(base, irq);
    EXPECT_EQ(base, (std::array<uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
    EXPECT_EQ(irq, (std::array<uint8_t, 4>{4, 3, 4, 3}));

    rt::Text id;
    serial_select_digi(id);  // the table does not depend on the driver
    serial_default_ports(base, irq);
    EXPECT_EQ(base, (std::array<uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));

    // The order and the IRQs differ from the built-in table, so a value stored in the wrong slot
    // would show.
    serial_install_ports({0x3E8, 0x2E8, 0x3F8, 0x2F8}, {5, 10, 7, 3});
    EXPECT_EQ(uart_base, (std::array<uint16_t, 4>{0x3E8, 0x2E8, 0x3F8, 0x2F8}));
    EXPECT_EQ(uart_irq, (std::array<uint8_t, 4>{5, 10, 7, 3}));
}

TEST_F(SerialDispatcher, SelectionPicksTheDriver) {
    start_fossil("Kavro resident FOSSIL driver");
    rt::Text id = "old";
    serial_select_fossil(id);
    EXPECT_EQ(active_driver, driver_fossil);
    // 28 letters and the closing zero, which stays in the text; the length keeps the literal from
    // ending there.
    EXPECT_EQ(id.str(), std::string("Kavro resident FOSSIL driver\0", 29));
    ASSERT_EQ(pc::call_log().size(), 1u);
    EXPECT_EQ(pc::call_log()[0].in.ax.w, 0x1B00);
    EXPECT_EQ(pc::call_log()[0].in.dx.w, 0);  // before any open: FOSSIL port 0

    start_digi();
    id = "old";
    serial_select_digi(id);
    EXPECT_EQ(active_driver, driver_digi);
    EXPECT_EQ(id.str(), std::string("DIGIDRV\0 Version[5] : PC/Xe2", 28));
    EXPECT_EQ(logged_calls(),
              (std::vector{call(0x14, regs(0x06FF)), call(0x14, regs(0x0601)), call(0x14, regs(0x0602))}));

    serial_select_internal();
    EXPECT_EQ(active_driver, driver_internal);
}

TEST_F(SerialDispatcher, FossilColumn) {
    // 1954h is the signature an init has to return. 0180h says that a character waits, in AH, and
    // that the carrier is on, in AL. The read brings 'z' in AL. Everything else answers FFFFh,
    // which must have no effect.
    test::script_int14([](pc::Registers& r) {
        switch (r.ax.hi()) {
            case 0x04: r.ax.w = 0x1954; break;
            case 0x03: r.ax.w = 0x0180; break;
            case 0x02: r.ax.w = 0x007A; break;
            default: r.ax.w = 0xFFFF; break;
        }
    });
    select_fossil();
    serial_open(3);
    EXPECT_TRUE(serial_open_ok);
    EXPECT_EQ(selected_port, 3);
    EXPECT_EQ(fossil_port, 2);
    // A3h is 101 in the top three bits, the code for 2400, and 00011 below, for 8 data bits, no
    // parity and 1 stop bit.
    serial_set_speed(2400);
    serial_send('s');
    // A receive asks for the status first and reads only if a character waits, so it logs two
    // calls.
    EXPECT_EQ(serial_receive(), 'z');
    EXPECT_TRUE(serial_char_ready());
    EXPECT_TRUE(serial_carrier());
    serial_drain();
    serial_close(3);
    EXPECT_EQ(logged_calls(), (std::vector{
                                  call(0x14, regs(0x0500, 0, 0, 2)),  // open: deinit, then init
                                  call(0x14, regs(0x0400, 0, 0, 2)), call(0x14, regs(0x00A3, 0, 0, 2)),  // 2400 bits/s
                                  call(0x14, regs(0x0173, 0, 0, 2)), call(0x14, regs(0x0300, 0, 0, 2)),  // receive
                                  call(0x14, regs(0x0200, 0, 0, 2)), call(0x14, regs(0x0300, 0, 0, 2)),  // ready
                                  call(0x14, regs(0x0300, 0, 0, 2)),                                     // carrier
                                  call(0x14, regs(0x0800, 0, 0, 2)),                                     // drain
                                  call(0x14, regs(0x0500, 0, 0, 2)),                                     // close
                              }));
}

TEST_F(SerialDispatcher, FossilOpenFailsWithoutTheSignature) {
    test::script_int14([](pc::Registers& r) {
        // One more than the signature, so anything but an exact comparison would let it pass.
        if (r.ax.hi() == 0x04) r.ax.w = 0x1955;
    });
    select_fossil();
    serial_open(1);
    EXPECT_FALSE(serial_open_ok);
    start();  // nothing on int 14h
    select_fossil();
    serial_open(1);
    EXPECT_FALSE(serial_open_ok);
}

TEST_F(SerialDispatcher, DigiColumn) {
    // 2180h in the status means transmitter ready, character waiting and carrier on. The answer to
    // a send has the ready bit 2000h as well, so a following send needs no status call.
    test::script_int14([](pc::Registers& r) {
        switch (r.ax.hi()) {
            case 0x03: r.ax.w = 0x2180; break;
            case 0x02: r.ax.w = 0x007A; break;
            case 0x01: r.ax.w = 0x2000; break;
            default: r.ax.w = 0x0000; break;
        }
    });
    select_digi();
    serial_open(3);
    EXPECT_TRUE(serial_open_ok);
    EXPECT_EQ(selected_port, 3);
    EXPECT_EQ(digi_port, 2);
    serial_set_speed(2400);
    // The open leaves the transmitter marked not ready, hence the single status call in front of
    // 's' and none in front of 't'.
    serial_send('s');  // the first character waits for one carrier test
    serial_send('t');
    EXPECT_EQ(serial_receive(), 'z');
    EXPECT_TRUE(serial_char_ready());
    EXPECT_TRUE(serial_carrier());
    serial_drain();
    serial_close(3);
    EXPECT_EQ(logged_calls(),
              (std::vector{
                  call(0x14, regs(0x0C00, 0, 0, 2)), call(0x14, regs(0xF400, 0, 0, 2)),
                  call(0x14, regs(0x0500, 0, 0, 2)), call(0x14, regs(0x0900, 0, 0, 2)),  // the speed is not passed
                  call(0x14, regs(0x0300, 0, 0, 2)), call(0x14, regs(0x0173, 0, 0, 2)),
                  call(0x14, regs(0x0174, 0, 0, 2)), call(0x14, regs(0x0300, 0, 0, 2)),  // receive
                  call(0x14, regs(0x0200, 0, 0, 2)), call(0x14, regs(0x0300, 0, 0, 2)),  // ready
                  call(0x14, regs(0x0300, 0, 0, 2)),                                     // carrier
                  call(0x14, regs(0x1100, 0, 0, 2)),                                     // drain; close calls nothing
              }));
    // The first status was ready, so the send never had to wait.
    EXPECT_EQ(test::machine().waiter.waits, 0);
}

TEST_F(SerialDispatcher, DigiSendWaitsInIdleWaitsUntilTheTransmitterIsReady) {
    int status_calls = 0;
    test::script_int14([&](pc::Registers& r) {
        // The first three answers have the carrier but no ready transmitter, and the fourth has
        // both. The open makes no status call, so the count still stands at 0 when the send
        // begins.
        if (r.ax.hi() == 0x03) r.ax.w = ++status_calls > 3 ? 0x2080 : 0x0080;
        if (r.ax.hi() == 0x01) r.ax.w = 0x2000;
    });
    select_digi();
    serial_open(1);
    pc::clear_call_log();
    serial_send('w');
    // Three refusals cost one idle wait each; the fourth answer lets the character go.
    EXPECT_EQ(status_calls, 4);
    EXPECT_EQ(test::machine().waiter.waits, 3);
    EXPECT_EQ(logged_calls().back(), call(0x14, regs(0x0177)));
}

TEST_F(SerialDispatcher, DigiSendDropsTheCharacterWhenTheCarrierGoes) {
    test::script_int14([](pc::Registers& r) {
        if (r.ax.hi() == 0x03) r.ax.w = 0x0000;  // not ready, no carrier
    });
    select_digi();
    serial_open(1);
    pc::clear_call_log();
    serial_send('w');
    // One status call and no send call: without a carrier the wait is given up at once, as it
    // might never end.
    EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(0x0300))});
}

TEST_F(SerialDispatcher, DigiOverTheResidentDriver) {
    start_digi();
    select_digi();
    // Port 2 here is Digi port 1, the second fake line.
    serial_open(2);
    ASSERT_TRUE(serial_open_ok);
    EXPECT_EQ(com2.dtr_changes, std::vector<bool>{true});
    for (char c : std::string("hello")) serial_send(static_cast<uint8_t>(c));
    serial_drain();
    EXPECT_EQ(com2.written, "hello");
    com2.arrive("r");
    EXPECT_TRUE(serial_char_ready());
    EXPECT_EQ(serial_receive(), 'r');
    serial_open(3);  // no line: not on the board
    EXPECT_FALSE(serial_open_ok);
}

TEST_F(SerialDispatcher, InternalColumn) {
    // Opened behind the dispatcher's back. The COM2 vector being null after the open of port 1
    // shows that the driver keeps one port open at a time.
    ASSERT_TRUE(uart_open(2, 64, 64));  // a port left open elsewhere is closed by the open
    serial_select_internal();
    serial_open(1);
    EXPECT_TRUE(serial_open_ok);
    EXPECT_EQ(pc::get_vector(com2_vector), nullptr);
    EXPECT_NE(pc::get_vector(com1_vector), nullptr);
    serial_set_speed(2400);
    EXPECT_EQ(com1.speeds, std::vector<uint32_t>{2400});
    EXPECT_EQ(pc::port_in(com1_lcr), 0x03);  // 8 data bits, no parity, 1 stop bit
    serial_send('o');
    serial_send('k');
    serial_drain();
    EXPECT_EQ(com1.written, "ok");
    EXPECT_FALSE(serial_char_ready());
    com1.arrive("in");
    // The internal driver hands out characters from a ring filled by interrupts, so the machine
    // gets an idle wait to bring them in.
    pc::idle_wait();
    EXPECT_TRUE(serial_char_ready());
    EXPECT_EQ(serial_receive(), 'i');
    EXPECT_EQ(serial_receive(), 'n');
    EXPECT_TRUE(serial_carrier());
    com1.carrier_on = false;
    EXPECT_FALSE(serial_carrier());
    serial_close(1);
    EXPECT_EQ(pc::get_vector(com1_vector), nullptr);
    // The single change is the raise at the open. The close takes the interrupt vector away but
    // does not drop DTR.
    EXPECT_EQ(com1.dtr_changes, std::vector<bool>{true});  // DTR stays up
    EXPECT_TRUE(logged_calls().empty());
}

// In a ring, full and empty can look alike when the two ends meet, so a driver comparing just
// those would report nothing waiting here.
TEST_F(SerialDispatcher, InternalFullReceiveRingStillCountsAsReady) {
    serial_open(1);
    ASSERT_TRUE(serial_open_ok);
    com1.arrive(std::string(2048, 'f'));
    // 2048 bytes are exactly the receive buffer's size. The count of 4096 waits keeps the loop
    // finite should the ring never fill.
    for (int i = 0; i < 4096 && uart_buffer_left(1) != 0; ++i) pc::idle_wait();
    ASSERT_EQ(uart_buffer_left(1), 0);
    EXPECT_TRUE(serial_char_ready());
    EXPECT_EQ(serial_receive(), 'f');
    // Reading one character frees one place.
    EXPECT_EQ(uart_buffer_left(1), 1);
    EXPECT_TRUE(serial_char_ready());
}

TEST_F(SerialDispatcher, InternalSendDropsTheCharacterWhenTheCarrierGoesWhileCtsIsOff) {
    serial_open(1);
    com1.cts_on = false;
    // With both signals off the send has to give up; waiting for CTS alone would not end. They
    // come back before 'b', so a held 'a' would have been written with it.
    com1.carrier_on = false;
    serial_send('a');
    com1.cts_on = true;
    com1.carrier_on = true;
    serial_send('b');
    serial_drain();
    EXPECT_EQ(com1.written, "b");
}

TEST_F(SerialDispatcher, InternalSendWaitsInIdleWaitsWhileCtsIsOff) {
    serial_open(1);
    com1.cts_on = false;
    int waits_left = 3;
    // The third wait turns CTS on, so a send that tests it after each wait returns after exactly
    // three. The carrier stays on, otherwise the character would be dropped.
    at_idle = [&] {
        if (--waits_left == 0) com1.cts_on = true;
    };
    serial_send('c');
    EXPECT_EQ(test::machine().waiter.waits, 3);
    serial_drain();
    EXPECT_EQ(com1.written, "c");
}

TEST_F(SerialDispatcher, InternalSendDropsTheCharacterWhenTheCarrierGoesWhileTheUartIsBusy) {
    serial_open(1);
    com1.full = true;  // the line takes nothing: the first byte stays in the holding register
    serial_send('a');
    // Makes sure that the next send meets a busy UART and not an idle one.
    ASSERT_TRUE(uart_tx_busy(1));
    com1.carrier_on = false;
    serial_send('b');
    // 'a' was already in the UART and goes out once the line takes bytes again. Only 'b', sent
    // without a carrier, is lost.
    com1.carrier_on = true;
    com1.full = false;
    serial_send('c');
    serial_drain();
    EXPECT_EQ(com1.written, "ac");
}

// Port 0 less one wraps to FFFFh in 16 bits. The FOSSIL still gets its deinit and init calls with
// that number and the open fails on the answer, while the internal driver refuses the port.
// `selected_port` is stored even when the open fails.
TEST_F(SerialDispatcher, OpenOfPortZero) {
    serial_open(0);  // internal
    EXPECT_FALSE(serial_open_ok);
    EXPECT_EQ(selected_port, 0);

    start_fossil();
    select_fossil();
    serial_open(0);
    EXPECT_EQ(fossil_port, 0xFFFF);
    EXPECT_EQ(logged_calls(),
              (std::vector{call(0x14, regs(0x0500, 0, 0, 0xFFFF)), call(0x14, regs(0x0400, 0, 0, 0xFFFF))}));
    EXPECT_FALSE(serial_open_ok);  // the driver has no such port

    start_digi();
    select_digi();
    serial_open(0);
    EXPECT_EQ(digi_port, 0xFFFF);
    EXPECT_FALSE(serial_open_ok);
}

TEST_F(SerialDispatcher, PresetFossilIsPurgedNeverInitialisedAndKeepsItsSpeed) {
    start_fossil();
    // Set after the start, which resets the door state.
    door.fossil_preset = true;
    select_fossil();
    serial_open(2);
    EXPECT_TRUE(serial_open_ok);
    serial_set_speed(9600);
    // 09h and 0Ah purge the output and the input. There is no init or deinit, and the speed call
    // makes no int 14h call, so the port keeps the settings it already had.
    EXPECT_EQ(logged_calls(), (std::vector{call(0x14, regs(0x0900, 0, 0, 1)), call(0x14, regs(0x0A00, 0, 0, 1))}));
    EXPECT_TRUE(com2.speeds.empty());
    EXPECT_EQ(com2.dtr_changes, std::vector<bool>{true});  // the BBS had the port up

    // Whatever holds int 14h, the open succeeds.
    test::script_int14([](pc::Registers& r) { r.ax.w = 0xFFFF; });
    serial_open(1);
    EXPECT_TRUE(serial_open_ok);
    start();
    // With nothing on int 14h the open still succeeds, since a preset FOSSIL is never asked for
    // its signature.
    door.fossil_preset = true;
    select_fossil();
    serial_open(1);
    EXPECT_TRUE(serial_open_ok);
}

// The internal driver sets its speed as usual although the preset is on.
TEST_F(SerialDispatcher, PresetOnlyConcernsTheFossil) {
    door.fossil_preset = true;
    serial_open(1);
    serial_set_speed(4800);
    EXPECT_EQ(com1.speeds, std::vector<uint32_t>{4800});
}

struct BnuCase {
    std::string id;
    bool bnu;
};

// The three letters have to stand together and in order, anywhere in the text and in either case.
// Spaced out, rearranged or cut short they do not count.
TEST_F(SerialDispatcher, AnIdentificationWithBnuInAnyCaseChoosesTheBnuSpeedCall) {
    const BnuCase cases[] = {
        {"BNU 1.70", true}, {"bnu", true}, {"my bNu driver", true}, {"xxBnUxx", true}, {"B N U", false}, {"BUN", false},
        {"NBU", false},     {"", false},   {"BN", false},
    };
    for (const BnuCase& c : cases) {
        // Selection does not clear an earlier `bnu_fossil`, so each case needs the reset that
        // `start` makes.
        start();
        const uint16_t text_segment = test::far_bytes(c.id + std::string(1, '\0'));
        test::script_int14([&](pc::Registers& r) {
            // Points the driver's information block, at ES:DI, to this case's text by writing the
            // segment half of its far pointer, low byte first.
            if (r.ax.hi() == 0x1B) {
                *pc::memory_at(r.es, static_cast<uint16_t>(r.di + 6)) = static_cast<uint8_t>(text_segment & 0xFF);
                *pc::memory_at(r.es, static_cast<uint16_t>(r.di + 7)) = static_cast<uint8_t>(text_segment >> 8);
            }
        });
        rt::Text id;
        serial_select_fossil(id);
        EXPECT_EQ(bnu_fossil, c.bnu) << c.id;
        EXPECT_EQ(id.str(), c.id + std::string(1, '\0'));
        pc::clear_call_log();
        serial_set_speed(57600);
        // The two forms differ in AL as well as in the marker registers.
        const pc::Registers expected = c.bnu ? regs(0x0063, marker, marker) : regs(0x0043);
        EXPECT_EQ(logged_calls(), std::vector{call(0x14, expected)}) << c.id;
    }
}

TEST_F(SerialDispatcher, BnuIsNeverCleared) {
    start_fossil("BNU 1.70");
    rt::Text id;
    serial_select_fossil(id);
    ASSERT_TRUE(bnu_fossil);
    start_fossil("Other FOSSIL");
    // Set by hand after the start has cleared it, so the selection of a FOSSIL without the letters
    // is what leaves it true.
    bnu_fossil = true;
    serial_select_fossil(id);
    EXPECT_TRUE(bnu_fossil);
}

TEST_F(SerialDispatcher, ReceiveOnAnEmptyPortStoresZero) {
    serial_open(1);
    EXPECT_EQ(serial_receive(), 0);

    start_fossil();
    select_fossil();
    serial_open(1);
    pc::clear_call_log();
    EXPECT_EQ(serial_receive(), 0);
    // The status shows nothing waiting, so no read call follows, which on a FOSSIL would wait for
    // a character.
    EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(0x0300))});

    start_digi();
    select_digi();
    serial_open(1);
    pc::clear_call_log();
    EXPECT_EQ(serial_receive(), 0);
    EXPECT_EQ(logged_calls(), std::vector{call(0x14, regs(0x0300))});
}

TEST_F(SerialDispatcher, TheUnusedDriverValueHasNoLine) {
    // A value that belongs to none of the three drivers. The queries answer false or 0, and the
    // other calls leave COM1 alone although a line is attached to it.
    active_driver = static_cast<ComDriver>(2);
    serial_open(1);
    EXPECT_FALSE(serial_open_ok);
    EXPECT_FALSE(serial_carrier());
    EXPECT_FALSE(serial_char_ready());
    EXPECT_EQ(serial_receive(), 0);
    serial_send('x');
    serial_set_speed(2400);
    serial_drain();
    serial_close(1);
    EXPECT_EQ(com1.written, "");
    EXPECT_TRUE(com1.speeds.empty());
}

struct OpenPortCase {
    int32_t locked;
    int32_t connect;
    uint32_t expected;
};

TEST_F(SerialDispatcher, DoorOpenPortUsesTheLockedSpeedElseTheConnectSpeed) {
    // A locked speed of 0 means none, and the connect speed is used. Any other locked speed wins,
    // even when it is slower, as with 9600 against 57600.
    const OpenPortCase cases[] = {
        {0, 2400, 2400}, {19200, 2400, 19200}, {38400, 0, 38400}, {9600, 57600, 9600}, {0, 115200, 115200},
    };
    for (const OpenPortCase& c : cases) {
        start();
        // The fake line belongs to the fixture and outlives the machine, so the speeds of the case
        // before are removed.
        com2.speeds.clear();
        door.com_port = 2;
        door.locked_speed = c.locked;
        door.connect_speed = c.connect;
        door_open_port();
        EXPECT_TRUE(serial_open_ok);
        EXPECT_EQ(selected_port, 2);
        EXPECT_TRUE(door.port_open);
        EXPECT_EQ(com2.speeds, std::vector<uint32_t>{c.expected}) << c.locked << " " << c.connect;
    }
}

TEST_F(SerialDispatcher, DoorOpenPortOpensThenSetsTheSpeedAndDoesNotTestTheOpen) {
    start_fossil();
    select_fossil();
    door.com_port = 1;
    door.connect_speed = 14400;
    door_open_port();
    // 14400 goes out as 03h: the top three bits are zero, the FOSSIL code for 19200, and the rest
    // is 8 data bits, no parity and 1 stop bit.
    EXPECT_EQ(logged_calls(),
              (std::vector{call(0x14, regs(0x0500)), call(0x14, regs(0x0400)), call(0x14, regs(0x0003))}));
    EXPECT_TRUE(door.port_open);

    start();
    door.com_port = 5;  // the internal driver refuses it
    door_open_port();
    EXPECT_FALSE(serial_open_ok);
    // `port_open` is set even though the open failed, so it does not tell whether the port works;
    // `serial_open_ok` does.
    EXPECT_TRUE(door.port_open);
}

}  // namespace
