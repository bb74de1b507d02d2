/*
 * Tests an interrupt-driven UART driver against two kinds of hardware: the machine's UART models
 * with fake lines behind them, and a recording UART whose log gives the exact order of register
 * accesses, "r5" being a read of register 5 and "w1:0D" a write of 0Dh to register 1. Vectors,
 * masks and in-service bits are read back to see what open, close and the handler do to the
 * interrupt controllers. While the driver waits, things move on only through idle waits, where a
 * hook reopens a refusing line or runs a step of the test. Driver calls number ports from 1, while
 * the tables and fake lines are indexed from 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "serial/uart_driver.h"
#include "tests/support/case_names.h"
#include "tests/support/fake_line.h"
#include "tests/support/test_machine.h"
#include "tests/unit/serial_uart_fixture.h"

namespace {

using namespace uart_driver_test;

// Lets a test assert that the request prepared by leave_irq10_in_service really reached the
// handler.
int in_service_setups = 0;
void leave_in_service(pc::Registers&) { ++in_service_setups; }  // no end-of-interrupt

uint8_t in_service(uint16_t command_port) {
    pc::port_out(command_port, 0x0B);
    const uint8_t isr = pc::port_in(command_port);
    pc::port_out(command_port, 0x0A);
    return isr;
}

// A request on IRQ 10 handled without an end-of-interrupt: the slave's IRQ 2 and the
// master's cascade stay in service until someone sends the end-of-interrupts.
void leave_irq10_in_service() {
    // 72h is the vector of IRQ 10, and FBh opens only its bit on the slave. The slave is masked
    // completely again at the end, so a test that opens IRQ 10 must call this before uart_open, or
    // the driver's vector and mask would be overwritten.
    pc::set_vector(0x72, leave_in_service);
    pc::port_out(slave_mask, 0xFB);
    pc::pic_raise(10);
    pc::enable_interrupts();
    pc::pic_lower(10);
    pc::port_out(slave_mask, 0xFF);
}

// IRQ 4 gives 0Ch and IRQ 10 gives 72h, as the slave's eight lines start at vector 70h.
uint8_t vector_of(uint8_t irq) { return static_cast<uint8_t>(irq > 7 ? 0x70 + irq - 8 : 0x08 + irq); }

// Played at every idle wait, after the UART models took their input: a line that refuses
// everything for a number of waits, then takes again; what a test does at a given wait.
test::FakeLine* refusing_line = nullptr;
// Zero means that no reopening is planned; a line a test sets full by hand then stays full until
// the test clears it.
int refused_waits_left = 0;
// Called with the number of the wait, counted from 1 since SetUp.
std::function<void(int)> at_wait;
int waits_played = 0;
// Well above the longest wait planned here, which is 41.
constexpr int stuck_after_waits = 1000;

// Because the models have already run when this hook is called, a line reopened in wait n takes
// the held byte only in wait n + 1. That is why the tests expect one wait more than the number
// refused.
void play_idle_wait() {
    ++waits_played;
    // The count goes down only while a planned refusal is running, so the line is reopened once
    // and then left alone.
    if (refusing_line && refused_waits_left > 0 && --refused_waits_left == 0) refusing_line->full = false;
    if (at_wait) at_wait(waits_played);
    // A wait loop that nothing would end fails the test instead of hanging it.
    if (waits_played > stuck_after_waits) throw std::runtime_error("an idle wait loop never ended");
}

// A request on IRQ 4 as a UART makes it: the line rises, the handler runs, the line drops.
void play_irq4() {
    // The handler gets its turn when interrupts are enabled, so the line has to be up by then and
    // may drop only afterwards. Interrupts stay enabled on return.
    pc::pic_raise(4);
    pc::enable_interrupts();
    pc::pic_lower(4);
}

// The hook's state lives outside the fixture and survives from one test to the next, so SetUp
// resets it. In particular, at_wait may still refer to a local variable of the test before.
class UartDriver : public UartTest {
protected:
    void SetUp() override {
        UartTest::SetUp();
        in_service_setups = 0;
        refusing_line = nullptr;
        refused_waits_left = 0;
        at_wait = nullptr;
        waits_played = 0;
        pc::add_idle_hook(play_idle_wait);
    }

    int waits() const { return test::machine().waiter.waits; }

    // Counts from the next idle wait. It can be called again in the same test once the first
    // refusal is over.
    void refuse_writes_for(test::FakeLine& line, int idle_waits) {
        line.full = true;
        refusing_line = &line;
        refused_waits_left = idle_waits;
    }

    // Bytes from the caller, taken by the UART and its handler at the next idle wait.
    void arrive(test::FakeLine& line, const std::string& bytes) {
        line.arrive(bytes);
        pc::idle_wait();
    }

    // uart_read gives 0 for an empty ring, which looks like a received zero, so the loop goes by
    // the free space instead. The port must have been opened through open(), which notes the size
    // to compare with.
    std::string read_all(uint8_t port) {
        std::string got;
        while (uart_buffer_left(port) != ring_size_of(port)) got += static_cast<char>(uart_read(port));
        return got;
    }

    uint16_t ring_size_of(uint8_t port) const { return port_ring_sizes[port - 1]; }

    bool open(uint8_t port, uint16_t rx_size, uint16_t tx_size) {
        port_ring_sizes[port - 1] = rx_size;
        return uart_open(port, rx_size, tx_size);
    }

    // Receive ring sizes only, by port number less one.
    std::array<uint16_t, 4> port_ring_sizes{};
};

// The register traffic of uart_set_line for the line-control value and divisor it must
// program, the ring reset of both rings included.
std::string set_line_traffic(uint8_t line_control, uint16_t divisor) {
    // The line control is written plainly first, then with bit 7 set so that registers 0 and 1
    // take the divisor, then plainly again to give those registers back their normal use. For 300
    // baud the divisor is 384, or 0180h, which gives w0:80 and w1:01. The last seven reads are the
    // reset of both rings.
    return "r5 r0 w3:" + hex(line_control) + " r3 w3:" + hex(line_control | 0x80u) + " w0:" + hex(divisor & 0xFFu) +
           " w1:" + hex(divisor >> 8) + " r3 w3:" + hex(line_control) + " r6 r5 r0 r2 w4:0B" + " r6 r5 r0 r2 r2 r6 r5";
}

// In a mask a cleared bit lets the request through.
struct IrqMasksCase {
    uint8_t irq;
    uint8_t master_open, slave_open;  // masks after open, both FFh before
    uint8_t master_closed, slave_closed;
};

const IrqMasksCase irq_masks_cases[] = {
    {3, 0xF7, 0xFF, 0xFF, 0xFF},  {4, 0xEF, 0xFF, 0xFF, 0xFF}, {0, 0xFE, 0xFF, 0xFF, 0xFF},
    {7, 0x7F, 0xFF, 0xFF, 0xFF},  {8, 0xFB, 0xFE, 0xFB, 0xFF}, {10, 0xFB, 0xFB, 0xFB, 0xFF},
    {15, 0xFB, 0x7F, 0xFB, 0xFF},
};

class OpenAndClose : public UartDriver, public ::testing::WithParamInterface<IrqMasksCase> {};

TEST_P(OpenAndClose, OpenProgramsTheUartTakesTheIrqAndCloseGivesItBack) {
    const IrqMasksCase& k = GetParam();
    RecordingUart uart(recorder_base, "", log);
    uart.regs[ier] = 0x05;  // as another program left it
    // Index 1 is port 2, the port opened below.
    uart_base[1] = recorder_base;
    uart_irq[1] = k.irq;
    const uint8_t vector = vector_of(k.irq);
    pc::set_vector(vector, previous_handler);
    pc::port_out(master_mask, 0xFF);
    pc::port_out(slave_mask, 0xFF);

    ASSERT_TRUE(uart_open(2, 2048, 2048));
    // The old interrupt enable is read before 0Dh is written: receive, line status and modem
    // status on, transmitter off. Pending conditions are then read away, and only after that does
    // 0Bh raise DTR and RTS and set the OUT2 bit.
    EXPECT_EQ(join(log), "r1 w1:0D r6 r5 r0 r2 w4:0B");
    EXPECT_EQ(pc::get_vector(vector), uart_interrupt);
    EXPECT_EQ(pc::port_in(master_mask), k.master_open);
    EXPECT_EQ(pc::port_in(slave_mask), k.slave_open);
    EXPECT_TRUE(pc::interrupts_enabled());
    EXPECT_EQ(uart_buffer_left(2), 2048);

    log.clear();
    uart_close(2);
    // The 05h found at open is put back. Register 4 is not written, which is why DTR stays up.
    EXPECT_EQ(join(log), "w1:05 r6 r5 r0 r2");
    EXPECT_EQ(pc::get_vector(vector), previous_handler);
    EXPECT_EQ(pc::port_in(master_mask), k.master_closed);
    EXPECT_EQ(pc::port_in(slave_mask), k.slave_closed);
    EXPECT_EQ(uart.regs[mcr], 0x0B);  // DTR and RTS left on
    EXPECT_TRUE(pc::interrupts_enabled());
    // A closed port reports no room, the same answer as a full ring.
    EXPECT_EQ(uart_buffer_left(2), 0);
    EXPECT_EQ(previous_handler_runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Irqs, OpenAndClose, ::testing::ValuesIn(irq_masks_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, "irq", int{test_info.param.irq});
});

// The driver is pointed at IRQ 10 while its UART stays the COM1 model. The test begins with an
// interrupt left in service at both controllers, which uart_set_line must end before the first
// character can be delivered.
TEST_F(UartDriver, Irq10UsesVector72hTheCascadeAndEndsEveryInterruptAtBothControllers) {
    uart_irq[0] = 10;
    leave_irq10_in_service();
    ASSERT_EQ(in_service_setups, 1);
    ASSERT_EQ(in_service(master_command), 0x04);
    ASSERT_EQ(in_service(slave_command), 0x04);
    // BCh is the usual B8h with bit 2 set; opening the port must clear that bit again and touch no
    // other.
    pc::port_out(master_mask, 0xBC);  // the cascade masked, to see it opened

    ASSERT_TRUE(uart_open(1, 2048, 2048));
    EXPECT_EQ(pc::get_vector(0x72), uart_interrupt);
    EXPECT_EQ(pc::port_in(master_mask), 0xB8);
    EXPECT_EQ(pc::port_in(slave_mask), 0xFB);

    uart_set_line(1, 9600, 8, 'N', 1);
    EXPECT_EQ(in_service(master_command), 0x00);
    EXPECT_EQ(in_service(slave_command), 0x00);

    // The COM1 model raises IRQ 4 (masked); the request on IRQ 10 is played at the
    // controller. Each one is delivered only if the one before it was ended at both.
    for (const char* ch : {"k", "m"}) {
        // One character would not be enough: only the second shows that the handler ended the
        // first interrupt at both controllers.
        SCOPED_TRACE(ch);
        arrive(lines[0], ch);
        pc::pic_raise(10);
        pc::enable_interrupts();
        pc::pic_lower(10);
        EXPECT_EQ(in_service(master_command), 0x00);
        EXPECT_EQ(in_service(slave_command), 0x00);
        EXPECT_EQ(uart_read(1), ch[0]);
    }

    uart_close(1);
    // The handler that was there before the open, put in place by the setup above.
    EXPECT_EQ(pc::get_vector(0x72), leave_in_service);
    EXPECT_EQ(pc::port_in(master_mask), 0xB8);  // cascade left unmasked
    EXPECT_EQ(pc::port_in(slave_mask), 0xFF);
    EXPECT_EQ(pc::port_in(com1 + mcr), 0x0B);
    EXPECT_EQ(lines[0].dtr_changes, std::vector<bool>{true});  // raised once, never lowered
}

struct SlaveEndCase {
    uint8_t irq;
    uint8_t slave_in_service_after;
};

class SetLineEnds : public UartDriver, public ::testing::WithParamInterface<SlaveEndCase> {};

// The setup leaves bit 2 in service at both controllers. With IRQ 3 or 4 the driver ends only the
// master's, so the slave still shows 04h; with IRQ 10 or 15 it ends both.
TEST_P(SetLineEnds, TheSlavesInterruptOnlyForAnIrqAbove7) {
    const SlaveEndCase& k = GetParam();
    uart_irq[0] = k.irq;
    // Has to run before the open, since it sets vector 72h and the slave mask itself.
    leave_irq10_in_service();
    ASSERT_TRUE(uart_open(1, 16, 16));
    uart_set_line(1, 2400, 8, 'N', 1);
    EXPECT_EQ(in_service(master_command), 0x00);
    EXPECT_EQ(in_service(slave_command), k.slave_in_service_after);
}

INSTANTIATE_TEST_SUITE_P(Irqs, SetLineEnds,
                         ::testing::Values(SlaveEndCase{4, 0x04}, SlaveEndCase{3, 0x04}, SlaveEndCase{10, 0x00},
                                           SlaveEndCase{15, 0x00}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, "irq", int{test_info.param.irq});
                         });

// The last two fields are the expected results. The divisor is 115200 / speed, and the line
// control holds the data bits less 5 in bits 0-1, the second stop bit in bit 2 and the parity in
// bits 3-5.
struct LineSettingsCase {
    int32_t speed;
    uint8_t data_bits;
    char parity;
    uint8_t stop_bits;
    uint16_t divisor;
    uint8_t line_control;
};

// For 2400, 7, 'e', 2 the divisor is 115200 / 2400 = 48 and the line control is 02h for seven bits
// + 04h for two stop bits + 18h for even parity = 1Eh. Values outside the known ones fall back to
// eight data bits, no parity and one stop bit, each independently of the others.
const LineSettingsCase line_settings_cases[] = {
    // speeds, clamped to 300-115200, rounded halves up
    {0, 8, 'N', 1, 384, 0x03},
    {-9600, 8, 'N', 1, 384, 0x03},
    {110, 8, 'N', 1, 384, 0x03},
    {300, 8, 'N', 1, 384, 0x03},
    {1200, 8, 'N', 1, 96, 0x03},
    {2400, 8, 'N', 1, 48, 0x03},
    {9600, 8, 'N', 1, 12, 0x03},
    {14400, 8, 'N', 1, 8, 0x03},
    {19200, 8, 'N', 1, 6, 0x03},
    {28800, 8, 'N', 1, 4, 0x03},
    {38400, 8, 'N', 1, 3, 0x03},
    {57600, 8, 'N', 1, 2, 0x03},
    {115200, 8, 'N', 1, 1, 0x03},
    {230400, 8, 'N', 1, 1, 0x03},
    {76800, 8, 'N', 1, 2, 0x03},  // 1.5
    {46080, 8, 'N', 1, 3, 0x03},  // 2.5
    {9216, 8, 'N', 1, 13, 0x03},  // 12.5
    {56000, 8, 'N', 1, 2, 0x03},  // 2.06
    {33600, 8, 'N', 1, 3, 0x03},  // 3.43
    // parity letters, any case
    {9600, 8, 'E', 1, 12, 0x1B},
    {9600, 8, 'e', 1, 12, 0x1B},
    {9600, 8, 'O', 1, 12, 0x0B},
    {9600, 8, 'o', 1, 12, 0x0B},
    {9600, 8, 'M', 1, 12, 0x2B},
    {9600, 8, 'm', 1, 12, 0x2B},
    {9600, 8, 'S', 1, 12, 0x3B},
    {9600, 8, 's', 1, 12, 0x3B},
    {9600, 8, 'n', 1, 12, 0x03},
    {9600, 8, 'X', 1, 12, 0x03},
    {9600, 8, '?', 1, 12, 0x03},
    {9600, 8, '\0', 1, 12, 0x03},
    // data bits
    {9600, 5, 'N', 1, 12, 0x00},
    {9600, 6, 'N', 1, 12, 0x01},
    {9600, 7, 'N', 1, 12, 0x02},
    {9600, 9, 'N', 1, 12, 0x03},
    {9600, 4, 'N', 1, 12, 0x03},
    {9600, 0, 'N', 1, 12, 0x03},
    // stop bits
    {9600, 8, 'N', 2, 12, 0x07},
    {9600, 8, 'N', 3, 12, 0x03},
    {9600, 8, 'N', 0, 12, 0x03},
    // together
    {2400, 7, 'e', 2, 48, 0x1E},
    {300, 5, 'S', 2, 384, 0x3C},
};

class LineSettings : public UartDriver, public ::testing::WithParamInterface<LineSettingsCase> {};

TEST_P(LineSettings, DivisorAndLineControl) {
    const LineSettingsCase& k = GetParam();
    RecordingUart uart(recorder_base, "", log);
    uart_base[0] = recorder_base;
    ASSERT_TRUE(uart_open(1, 64, 64));
    // Drops the traffic of the open, so that what follows belongs to uart_set_line alone.
    log.clear();
    uart_set_line(1, k.speed, k.data_bits, k.parity, k.stop_bits);
    EXPECT_EQ(join(log), set_line_traffic(k.line_control, k.divisor));
    EXPECT_EQ(uart.regs[lcr], k.line_control);
    EXPECT_EQ(uart.divisor[0] | uart.divisor[1] << 8, k.divisor);
    EXPECT_TRUE(pc::interrupts_enabled());
}

INSTANTIATE_TEST_SUITE_P(SpeedsParitiesAndBits, LineSettings, ::testing::ValuesIn(line_settings_cases),
                         [](const auto& test_info) {
                             const LineSettingsCase& k = test_info.param;
                             return test::fields_case_name(test_info.index, k.speed, int{k.data_bits}, k.parity,
                                                           int{k.stop_bits});
                         });

// The same settings seen from the far side: the fake line is told the speed that follows from the
// divisor, so a request for 0 reaches it as the lowest speed, 300.
TEST_F(UartDriver, SetLineProgramsTheModelAndItsLine) {
    ASSERT_TRUE(uart_open(1, 64, 64));
    uart_set_line(1, 2400, 7, 'E', 2);
    EXPECT_EQ(lines[0].speeds, std::vector<uint32_t>{2400});
    EXPECT_EQ(pc::port_in(com1 + lcr), 0x1E);
    EXPECT_EQ(pc::port_in(com1 + mcr), 0x0B);
    EXPECT_EQ(pc::port_in(com1 + ier), 0x0D);
    uart_set_line(1, 0, 8, 'N', 1);
    EXPECT_EQ(lines[0].speeds, (std::vector<uint32_t>{2400, 300}));
    EXPECT_EQ(pc::port_in(com1 + lcr), 0x03);
}

// The second open must fail before it reads or writes a register. Had it saved again, the driver's
// own handler and interrupt enable would count as the earlier state, and the close would restore
// those.
TEST_F(UartDriver, OpenOfAnOpenPortIsRefusedAndKeepsWhatWasSaved) {
    RecordingUart uart(recorder_base, "", log);
    uart_base[0] = recorder_base;
    uart.regs[ier] = 0x05;
    pc::set_vector(0x0C, previous_handler);
    ASSERT_TRUE(uart_open(1, 2048, 2048));
    log.clear();
    EXPECT_FALSE(uart_open(1, 2048, 2048));
    EXPECT_EQ(join(log), "");
    uart_close(1);
    EXPECT_EQ(join(log), "w1:05 r6 r5 r0 r2");  // the IER saved by the first open
    EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
    EXPECT_EQ(pc::port_in(master_mask), 0xB8);
}

// Ports 0 and 5 lie outside the table, 1 and 4 inside it but closed. All four entries point at the
// recorder, so an access made through whichever entry would show in the log. The waiting calls
// must return at once, because no handler would ever end their wait.
TEST_F(UartDriver, OperationsOnAPortNotOpenDoNothing) {
    RecordingUart uart(recorder_base, "", log);
    uart_base = {recorder_base, recorder_base, recorder_base, recorder_base};
    for (uint8_t port : {uint8_t{0}, uint8_t{1}, uint8_t{4}, uint8_t{5}}) {
        SCOPED_TRACE(int{port});
        log.clear();
        uart_set_line(port, 9600, 8, 'N', 1);
        uart_reset_rings(port, 'B');
        uart_write_wait(port, 'x');
        uart_drain(port);
        uart_close(port);
        EXPECT_EQ(uart_read(port), 0);
        EXPECT_EQ(uart_buffer_left(port), 0);
        EXPECT_EQ(join(log), "");
        EXPECT_EQ(waits(), 0);
        EXPECT_TRUE(pc::interrupts_enabled());
    }
    // A port closed again after use is as closed as one never opened.
    ASSERT_TRUE(uart_open(2, 16, 16));
    uart_close(2);
    log.clear();
    uart_set_line(2, 9600, 8, 'N', 1);
    uart_close(2);
    uart_drain(2);
    EXPECT_EQ(join(log), "");
    EXPECT_EQ(uart_buffer_left(2), 0);
}

// The CTS expectation is inverted: the driver reports that CTS is off, so cts true expects false.
struct LineStatusCase {
    bool carrier, cts, line_full;
    bool expect_carrier, expect_cts_off, expect_tx_busy;
};

const LineStatusCase line_status_cases[] = {
    {true, true, false, true, false, false}, {false, true, false, false, false, false},
    {true, false, false, true, true, false}, {false, false, false, false, true, false},
    {true, true, true, true, false, true},
};

// Whether the port is open, and the line's state.
class ModemAndLineStatus : public UartDriver, public ::testing::WithParamInterface<std::tuple<bool, LineStatusCase>> {};

// These three queries read the hardware through the port table and keep no state from open, so an
// open and a closed port must give the same answers.
TEST_P(ModemAndLineStatus, AreReadAtOnceOpenOrNot) {
    const auto& [opened, k] = GetParam();
    if (opened) {
        ASSERT_TRUE(uart_open(1, 16, 16));
    }
    lines[0].carrier_on = k.carrier;
    lines[0].cts_on = k.cts;
    if (k.line_full) {
        // The line has to refuse before the byte is written; otherwise the byte would leave at
        // once and the transmitter would be free.
        lines[0].full = true;
        pc::port_out(com1 + rbr, 'x');  // held in the transmit holding register
    }
    EXPECT_EQ(uart_carrier(1), k.expect_carrier);
    EXPECT_EQ(uart_cts_off(1), k.expect_cts_off);
    EXPECT_EQ(uart_tx_busy(1), k.expect_tx_busy);
}

INSTANTIATE_TEST_SUITE_P(OpenOrNotAndLines, ModemAndLineStatus,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(line_status_cases)),
                         [](const auto& test_info) {
                             const LineStatusCase& k = std::get<1>(test_info.param);
                             return test::fields_case_name(test_info.index,
                                                           std::get<0>(test_info.param) ? "open" : "closed", "carrier",
                                                           k.carrier, "cts", k.cts, "full", k.line_full);
                         });

TEST_F(UartDriver, StatusOfAPortOutsideTheTableIsFalseWithoutTraffic) {
    RecordingUart uart(recorder_base, "", log);
    uart.regs[5] = 0x00;  // transmitter busy
    uart.regs[6] = 0x80;  // carrier, CTS off
    uart_base = {recorder_base, recorder_base, recorder_base, recorder_base};
    for (uint8_t port : {uint8_t{0}, uint8_t{5}, uint8_t{200}}) {
        EXPECT_FALSE(uart_carrier(port));
        EXPECT_FALSE(uart_cts_off(port));
        EXPECT_FALSE(uart_tx_busy(port));
    }
    EXPECT_EQ(join(log), "");
    // Port 3 is in the table but not open, and still gets an answer, at the cost of one register
    // read per query: modem status twice, then line status.
    EXPECT_TRUE(uart_carrier(3));
    EXPECT_TRUE(uart_cts_off(3));
    EXPECT_TRUE(uart_tx_busy(3));
    EXPECT_EQ(join(log), "r6 r6 r5");
}

TEST_F(UartDriver, FullReceiveRingOf2048) {
    ASSERT_TRUE(open(1, 2048, 2048));
    uart_set_line(1, 38400, 8, 'N', 1);
    std::string sent;
    // Gives values from 1 to 251 and never 0, which a read of an empty ring would also return.
    // Neighbours differ and the pattern repeats only after 251 characters, so a lost or misplaced
    // character shows.
    for (int i = 0; i < 2048; ++i) sent += static_cast<char>(i * 7 % 251 + 1);
    arrive(lines[0], sent.substr(0, 1000));
    EXPECT_EQ(uart_buffer_left(1), 1048);
    arrive(lines[0], sent.substr(1000));
    EXPECT_EQ(uart_buffer_left(1), 0);
    arrive(lines[0], "!");  // the 2049th, before any read
    // The handler takes the character from the UART even when the ring has no room for it.
    EXPECT_TRUE(lines[0].incoming.empty());
    EXPECT_EQ(uart_buffer_left(1), 0);

    std::string got;
    for (int i = 0; i < 2048; ++i) got += static_cast<char>(uart_read(1));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(uart_buffer_left(1), 2048);
    EXPECT_EQ(uart_read(1), 0);  // the 2049th was lost
    // The additional read must not move anything: the ring is still empty and not one place short
    // or over.
    EXPECT_EQ(uart_buffer_left(1), 2048);

    arrive(lines[0], "again");
    EXPECT_EQ(read_all(1), "again");
}

class ReceiveRing : public UartDriver, public ::testing::WithParamInterface<uint16_t> {};

// With size 4, "---" goes in and out, then "de" leaves two places. Of "++!" the two plus signs fit
// and the '!' is lost. Reading 'd' frees one place for 'i', and the rest comes out as "e++i". The
// sizes 6 and 7 show that the wrap does not depend on a power of two.
TEST_P(ReceiveRing, WrapsAround) {
    const uint16_t size = GetParam();
    ASSERT_TRUE(open(1, size, 4));
    uart_set_line(1, 9600, 8, 'N', 1);
    // One short of the size, so that the next two characters have to pass the end of the ring.
    const std::string first(size - 1u, '-');
    arrive(lines[0], first);
    EXPECT_EQ(read_all(1), first);
    arrive(lines[0], "de");  // stored at positions 0 and 1, behind the read position
    EXPECT_EQ(uart_buffer_left(1), size - 2);
    const std::string more = std::string(size - 2u, '+') + "!";
    arrive(lines[0], more);  // fills the ring; the last one is lost
    EXPECT_EQ(uart_buffer_left(1), 0);
    EXPECT_EQ(uart_read(1), 'd');
    EXPECT_EQ(uart_buffer_left(1), 1);
    arrive(lines[0], "ij");  // one place: i fits, j is lost
    EXPECT_EQ(uart_buffer_left(1), 0);
    EXPECT_EQ(read_all(1), "e" + more.substr(0, size - 2u) + "i");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReceiveRing, ::testing::Values(uint16_t{4}, uint16_t{6}, uint16_t{7}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, "size", test_info.param);
                         });

// Reads of an empty ring must not advance the read position, or the 'x' and 'y' that follow would
// be missed or counted wrongly.
TEST_F(UartDriver, ReadOfAnEmptyRingGivesZeroAndChangesNothing) {
    ASSERT_TRUE(open(1, 8, 8));
    uart_set_line(1, 9600, 8, 'N', 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(uart_read(1), 0);
        EXPECT_EQ(uart_buffer_left(1), 8);
    }
    arrive(lines[0], "xy");
    EXPECT_EQ(uart_buffer_left(1), 6);
    EXPECT_EQ(uart_read(1), 'x');
    EXPECT_EQ(uart_read(1), 'y');
    EXPECT_EQ(uart_read(1), 0);
    EXPECT_EQ(uart_buffer_left(1), 8);
    EXPECT_TRUE(pc::interrupts_enabled());
}

// The handler already stores characters once the port is open, so the five of "noise" leave 11
// places of 16. Setting the line empties the ring, and reception then continues normally.
TEST_F(UartDriver, CharactersBeforeSetLineAreDiscarded) {
    ASSERT_TRUE(open(1, 16, 16));
    arrive(lines[0], "noise");
    EXPECT_EQ(uart_buffer_left(1), 11);
    uart_set_line(1, 9600, 8, 'N', 1);
    EXPECT_EQ(uart_buffer_left(1), 16);
    EXPECT_EQ(uart_read(1), 0);
    arrive(lines[0], "ok");
    EXPECT_EQ(read_all(1), "ok");
}

// Resetting a ring also reads away what the UART has pending on that side: four reads for input,
// three for output, and for both the input's reads come first. Letters work in either case;
// another character touches nothing.
TEST_F(UartDriver, ResetRingsTrafficByWhich) {
    struct Case {
        char which;
        const char* traffic;
    };
    const Case cases[] = {
        {'I', "r6 r5 r0 r2"},          {'i', "r6 r5 r0 r2"},          {'O', "r2 r6 r5"}, {'o', "r2 r6 r5"},
        {'B', "r6 r5 r0 r2 r2 r6 r5"}, {'b', "r6 r5 r0 r2 r2 r6 r5"}, {'x', ""},         {'\0', ""},
    };
    RecordingUart uart(recorder_base, "", log);
    uart_base[0] = recorder_base;
    ASSERT_TRUE(uart_open(1, 16, 16));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.which);
        log.clear();
        uart_reset_rings(1, k.which);
        EXPECT_EQ(join(log), k.traffic);
        EXPECT_TRUE(pc::interrupts_enabled());
    }
}

TEST_F(UartDriver, ResetRingsEmptiesOnlyTheChosenRing) {
    ASSERT_TRUE(open(1, 16, 4));
    uart_set_line(1, 9600, 8, 'N', 1);
    // With the line refusing, what is written stays in the UART and the ring, where the resets
    // below can act on it.
    lines[0].full = true;
    for (char c : std::string("abcde")) uart_write_wait(1, static_cast<uint8_t>(c));  // a held, bcde fill the ring
    arrive(lines[0], "rx");
    const int waits_before = waits();

    uart_reset_rings(1, 'O');
    // 16 places less the two characters of "rx".
    EXPECT_EQ(uart_buffer_left(1), 14);  // the receive ring kept its two
    uart_write_wait(1, 'f');             // room at once: the transmit ring is empty
    EXPECT_EQ(waits(), waits_before);

    uart_reset_rings(1, 'i');
    EXPECT_EQ(uart_buffer_left(1), 16);
    EXPECT_EQ(uart_read(1), 0);

    lines[0].full = false;
    pc::idle_wait();
    // The reset drops b to e from the ring but cannot call back the 'a' that the UART already
    // holds.
    EXPECT_EQ(lines[0].written, "af");
}

// The text is longer than the transmit ring of 4, yet no wait is needed, because the line takes
// each character as it is written and the ring never fills.
TEST_F(UartDriver, WriteWaitSendsInOrder) {
    ASSERT_TRUE(uart_open(1, 16, 4));
    uart_set_line(1, 9600, 8, 'N', 1);
    const std::string text = "Hello, caller\r\n";
    for (char c : text) uart_write_wait(1, static_cast<uint8_t>(c));
    EXPECT_EQ(lines[0].written, text);
    EXPECT_EQ(waits(), 0);
    uart_drain(1);
    EXPECT_EQ(waits(), 0);
    EXPECT_EQ(pc::port_in(com1 + ier), 0x0D);  // transmitter interrupt off again
    EXPECT_TRUE(pc::interrupts_enabled());
}

// The number of idle waits for which the line refuses everything.
class RefusingLine : public UartDriver, public ::testing::WithParamInterface<int> {};

std::string refused_waits_name(const ::testing::TestParamInfo<int>& test_info) {
    return test::fields_case_name(test_info.index, "refused", test_info.param);
}

using WriteWait = RefusingLine;

// With three refused waits, the line opens in the third, 'a' leaves in the fourth and makes room
// for 'f', and from then on the rest passes without waiting. Hence refused + 1, however many
// characters follow.
TEST_P(WriteWait, IdlesWhileTheLineRefuses) {
    const int refused = GetParam();
    ASSERT_TRUE(uart_open(1, 16, 4));
    uart_set_line(1, 9600, 8, 'N', 1);
    refuse_writes_for(lines[0], refused);
    // a goes to the UART and is held there; b-e fill the ring; f waits for room.
    const std::string text = "abcdefgh";
    for (char c : text) uart_write_wait(1, static_cast<uint8_t>(c));
    EXPECT_EQ(lines[0].written, text);
    // The line takes the held byte at the idle wait after the one in which it opened.
    EXPECT_EQ(waits(), refused + 1);
}

INSTANTIATE_TEST_SUITE_P(Waits, WriteWait, ::testing::Values(1, 3, 40), refused_waits_name);

using Drain = RefusingLine;

TEST_P(Drain, IdlesUntilTheRingIsEmptyAndTheTransmitterInterruptOff) {
    const int refused = GetParam();
    ASSERT_TRUE(uart_open(1, 16, 8));
    uart_set_line(1, 9600, 8, 'N', 1);
    refuse_writes_for(lines[0], refused);
    for (char c : std::string("xyz")) uart_write_wait(1, static_cast<uint8_t>(c));
    // Three characters fit in the UART and a ring of 8, so only the drain has to wait.
    EXPECT_EQ(waits(), 0);
    // 0Fh is the usual 0Dh with bit 1, the transmitter interrupt, which stays on while there may
    // be something to send.
    EXPECT_EQ(pc::port_in(com1 + ier), 0x0F);
    uart_drain(1);
    EXPECT_EQ(lines[0].written, "xyz");
    EXPECT_EQ(waits(), refused + 1);
    EXPECT_EQ(pc::port_in(com1 + ier), 0x0D);
}

INSTANTIATE_TEST_SUITE_P(Waits, Drain, ::testing::Values(1, 5), refused_waits_name);

TEST_F(UartDriver, DrainAlsoWaitsForTheTransmitterInterruptToGoOff) {
    ASSERT_TRUE(uart_open(1, 16, 8));
    uart_set_line(1, 9600, 8, 'N', 1);
    // Four refused waits and one more in which the held byte leaves make the five expected below.
    refuse_writes_for(lines[0], 4);
    uart_write_wait(1, 'a');  // held in the UART
    uart_write_wait(1, 'b');
    uart_reset_rings(1, 'O');  // ring empty, transmitter interrupt still on
    ASSERT_EQ(pc::port_in(com1 + ier), 0x0F);
    uart_drain(1);
    EXPECT_EQ(waits(), 5);  // until a leaves and the handler finds nothing more to send
    EXPECT_EQ(lines[0].written, "a");
    EXPECT_EQ(pc::port_in(com1 + ier), 0x0D);
}

// The opposite of the test before: the ring still holds 'Z' while the transmitter interrupt looks
// off. A drain that went by the interrupt enable alone would return at once and leave the
// character behind.
TEST_F(UartDriver, DrainWaitsForTheRingEvenWithTheTransmitterInterruptOff) {
    RecordingUart uart(recorder_base, "", log);
    uart_base[0] = recorder_base;
    ASSERT_TRUE(uart_open(1, 16, 16));
    uart_write_wait(1, 'Z');
    // Overwrites what uart_write_wait set up, since this UART raises no interrupt that would send
    // the character.
    uart.regs[ier] = 0x0D;
    uart.regs[msr] = 0x80;  // the caller stays
    // Nothing happens in the first two waits; in the third the UART reports an empty transmitter
    // and the handler sends 'Z'.
    at_wait = [&uart](int wait) {
        if (wait != 3) return;
        uart.iir_script = {0x02};
        play_irq4();
    };
    log.clear();
    uart_drain(1);
    EXPECT_EQ(waits(), 3);
    // The transmitter interrupt is looked at only once the ring is empty; the carrier before
    // every wait.
    EXPECT_EQ(join(log), "r6 r6 r6 r2 w0:5A r6 r1 w1:0D r2 r1");
}

// Room in the ring comes only from the handler, so a caller that arrives with interrupts disabled
// would wait forever unless the wait enables them. They are left enabled on return, whatever they
// were at entry. Each refusal of two waits costs three, which makes 3 and then 6.
TEST_F(UartDriver, WaitsRunWithInterruptsEnabledHoweverEntered) {
    ASSERT_TRUE(uart_open(1, 16, 1));
    uart_set_line(1, 9600, 8, 'N', 1);
    refuse_writes_for(lines[0], 2);
    uart_write_wait(1, 'a');  // held in the UART
    uart_write_wait(1, 'b');  // fills the ring of one
    pc::disable_interrupts();
    uart_write_wait(1, 'c');
    EXPECT_EQ(waits(), 3);
    EXPECT_TRUE(pc::interrupts_enabled());
    refuse_writes_for(lines[0], 2);
    uart_write_wait(1, 'd');  // held in the UART
    uart_write_wait(1, 'e');
    pc::disable_interrupts();
    uart_drain(1);
    EXPECT_EQ(waits(), 6);
    EXPECT_EQ(lines[0].written, "abcde");
    EXPECT_TRUE(pc::interrupts_enabled());
}

// fifo_control is written to the UART before the driver opens it; burst is the number of
// characters that arrive together.
struct FifoCase {
    uint8_t fifo_control;
    size_t burst;
};

class FifosLeftOn : public UartDriver, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(FifosLeftOn, ByAnotherProgram) {
    const FifoCase& k = GetParam();
    // Done before the open, so the driver finds the FIFOs already on and must cope with
    // identifications whose two upper bits are set.
    pc::port_out(com1 + fcr, k.fifo_control);
    ASSERT_TRUE(open(1, 64, 64));
    uart_set_line(1, 9600, 8, 'N', 1);
    std::string burst;
    for (size_t i = 0; i < k.burst; ++i) burst += static_cast<char>('A' + i);
    // A burst of 20 at trigger level 14 cannot end exactly on the level, so the remainder must be
    // collected as well.
    arrive(lines[0], burst);
    EXPECT_EQ(read_all(1), burst);
    for (char c : std::string("sent")) uart_write_wait(1, static_cast<uint8_t>(c));
    uart_drain(1);
    EXPECT_EQ(lines[0].written, "sent");
    EXPECT_EQ(pc::port_in(com1 + iir), 0xC1);  // the driver never touched the FIFOs
    EXPECT_EQ(in_service(master_command), 0x00);
}

// Trigger levels 14 and 1: data below the level is reported as a character time-out.
INSTANTIATE_TEST_SUITE_P(TriggerLevelsAndBursts, FifosLeftOn,
                         ::testing::Values(FifoCase{0xC1, 5}, FifoCase{0xC1, 20}, FifoCase{0x01, 5}, FifoCase{0x41, 3}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, "fcr", hex(test_info.param.fifo_control),
                                                           "burst", test_info.param.burst);
                         });

// ids are the values the identification register gives one after another in a single interrupt.
// ier_before is the interrupt enable the handler finds, and received is what must be in the ring
// afterwards.
struct IdentificationCase {
    std::deque<uint8_t> ids;
    uint8_t ier_before;
    const char* transmit;  // queued before the interrupt
    const char* traffic;
    const char* received;
};

// With "YZ" queued and 02h reported twice, the first pass sends 59h and writes 0Fh because 'Z'
// still waits; the second sends 5Ah and writes 0Dh because the ring is empty. A modem status
// change (00h) sends nothing but sets the transmitter interrupt by the same rule. After received
// data, register 1 is written first without the transmitter bit and then as it was. C4h, 0Ch and
// CCh are handled like 04h.
const IdentificationCase identification_cases[] = {
    {{0x04}, 0x0D, "", "r2 r0 r1 w1:0D w1:0D r2", "Q"},
    {{0xC4}, 0x0D, "", "r2 r0 r1 w1:0D w1:0D r2", "Q"},
    {{0x0C}, 0x0D, "", "r2 r0 r1 w1:0D w1:0D r2", "Q"},
    {{0xCC}, 0x0D, "", "r2 r0 r1 w1:0D w1:0D r2", "Q"},
    {{0x04}, 0x0F, "", "r2 r0 r1 w1:0D w1:0F r2", "Q"},
    {{0x04, 0x04}, 0x0D, "", "r2 r0 r1 w1:0D w1:0D r2 r0 r1 w1:0D w1:0D r2", "QQ"},
    {{0x06}, 0x0F, "", "r2 r5 r1 w1:0D w1:0F r2", ""},
    {{0xC6}, 0x0D, "", "r2 r5 r1 w1:0D w1:0D r2", ""},
    {{0x00}, 0x0F, "", "r2 r6 r1 w1:0D r2", ""},
    {{0x02}, 0x0F, "", "r2 r6 r1 w1:0D r2", ""},
    {{0xC2}, 0x0D, "", "r2 r6 r1 w1:0D r2", ""},
    {{0x02}, 0x0D, "Z", "r2 w0:5A r6 r1 w1:0D r2", ""},
    {{0x02, 0x02}, 0x0D, "YZ", "r2 w0:59 r6 r1 w1:0F r2 w0:5A r6 r1 w1:0D r2", ""},
    {{0x00}, 0x0D, "YZ", "r2 r6 r1 w1:0F r2", ""},
    // not ours: passed over for this scan, which then ends
    {{0x08}, 0x0D, "", "r2", ""},
    {{0x0A}, 0x0D, "", "r2", ""},
    {{0x0E}, 0x0D, "", "r2", ""},
    {{0xC8}, 0x0D, "", "r2", ""},
    {{0xCE}, 0x0D, "", "r2", ""},
    {{0x10}, 0x0D, "", "r2", ""},
    {{0x30}, 0x0D, "", "r2", ""},
};

class Handler : public UartDriver, public ::testing::WithParamInterface<IdentificationCase> {};

TEST_P(Handler, TrafficByIdentification) {
    const IdentificationCase& k = GetParam();
    RecordingUart uart(recorder_base, "", log);
    uart_base[0] = recorder_base;
    ASSERT_TRUE(open(1, 16, 16));
    uart_set_line(1, 9600, 8, 'N', 1);
    // This UART raises no interrupt by itself: what is queued waits for the one played.
    for (const char* c = k.transmit; *c; ++c) uart_write_wait(1, static_cast<uint8_t>(*c));
    // Set after the queueing, which changes the interrupt enable itself.
    uart.regs[ier] = k.ier_before;
    uart.regs[rbr] = 'Q';
    uart.iir_script = k.ids;
    log.clear();

    play_irq4();
    EXPECT_EQ(join(log), k.traffic);
    // The interrupt is ended at the controller even when the identification was not one the
    // handler knows.
    EXPECT_EQ(in_service(master_command), 0x00);
    EXPECT_EQ(read_all(1), k.received);
}

INSTANTIATE_TEST_SUITE_P(Identifications, Handler, ::testing::ValuesIn(identification_cases),
                         [](const auto& test_info) {
                             const IdentificationCase& k = test_info.param;
                             std::vector<std::string> ids;
                             for (uint8_t id : k.ids) ids.push_back(hex(id));
                             return test::fields_case_name(test_info.index, "iir", ids, "ier", hex(k.ier_before),
                                                           "sending", k.transmit);
                         });

// The first scan finds nothing at A and data at B, and starts over at A. Now A has data, is
// served, and the scan starts over again. In the third, A shows the unknown CEh and is passed
// over, B has nothing, and the handler returns. Without the passing over, a port stuck on CEh
// would keep the handler from ever leaving.
TEST_F(UartDriver, ScanRestartsAtPortOneAndPassesOverAPortItCannotHandle) {
    RecordingUart first(recorder_base, "A.", log);
    RecordingUart second(second_recorder_base, "B.", log);
    uart_base[0] = recorder_base;
    uart_base[1] = second_recorder_base;
    // Moves port 2 to the IRQ of port 1, so that one interrupt has to serve both.
    uart_irq[1] = 4;
    ASSERT_TRUE(open(1, 16, 16));
    ASSERT_TRUE(open(2, 16, 16));
    // The first port then sticks on a value the handler does not know.
    first.iir_script = {0x01, 0x04};
    first.iir_default = 0xCE;
    first.regs[rbr] = 'P';
    second.iir_script = {0x04};
    second.regs[rbr] = 'R';
    log.clear();

    play_irq4();
    EXPECT_EQ(join(log),
              "A.r2 B.r2 B.r0 B.r1 B.w1:0D B.w1:0D "
              "A.r2 A.r0 A.r1 A.w1:0D A.w1:0D "
              "A.r2 B.r2");
    EXPECT_EQ(read_all(1), "P");
    EXPECT_EQ(read_all(2), "R");
    EXPECT_EQ(in_service(master_command), 0x00);
}

TEST_F(UartDriver, TwoPortsOnOneIrqGiveTheLineBackWhenTheLastCloses) {
    pc::set_vector(0x0C, previous_handler);
    ASSERT_TRUE(open(1, 16, 16));
    ASSERT_TRUE(open(3, 16, 16));  // COM3 shares IRQ 4
    uart_set_line(3, 9600, 8, 'N', 1);
    uart_close(1);
    EXPECT_EQ(pc::get_vector(0x0C), uart_interrupt);
    // A8h is B8h with bit 4 cleared: IRQ 4 must stay open for port 3.
    EXPECT_EQ(pc::port_in(master_mask), 0xA8);
    arrive(lines[2], "still");
    EXPECT_EQ(read_all(3), "still");
    uart_close(3);
    // Port 3 was opened when the driver's handler was already in place, yet its close must bring
    // back the handler from before the first open.
    EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
    EXPECT_EQ(pc::port_in(master_mask), 0xB8);
    EXPECT_EQ(pc::port_in(com3 + mcr), 0x0B);
}

TEST_F(UartDriver, CloseAllClosesEveryOpenPort) {
    pc::set_vector(0x0B, previous_handler);
    pc::set_vector(0x0C, previous_handler);
    ASSERT_TRUE(open(1, 16, 16));
    ASSERT_TRUE(open(2, 16, 16));
    // B8h with bits 3 and 4 cleared, one for each port's IRQ.
    EXPECT_EQ(pc::port_in(master_mask), 0xA0);
    uart_close_all();
    EXPECT_EQ(pc::get_vector(0x0B), previous_handler);
    EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
    EXPECT_EQ(pc::port_in(master_mask), 0xB8);
    EXPECT_EQ(uart_buffer_left(1), 0);
    EXPECT_EQ(uart_buffer_left(2), 0);
    // Opening succeeds again only because the ports were really closed; an open port would refuse.
    EXPECT_TRUE(uart_open(1, 16, 16));
    EXPECT_TRUE(uart_open(2, 16, 16));
    uart_close_all();
    uart_close_all();  // nothing open: nothing to do
    EXPECT_EQ(pc::port_in(master_mask), 0xB8);
}

// The table is filled with unusual values while port 1 is open. The reset must both close the port
// and restore the standard addresses and IRQs; the final open would be refused if the port still
// counted as open.
TEST_F(UartDriver, ResetClosesEverythingAndRestoresThePortTable) {
    uart_base = {1, 2, 3, 4};
    uart_irq = {9, 9, 9, 9};
    ASSERT_TRUE(open(1, 16, 16));
    uart_reset();
    EXPECT_EQ(uart_base, (std::array<uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
    EXPECT_EQ(uart_irq, (std::array<uint8_t, 4>{4, 3, 4, 3}));
    EXPECT_EQ(uart_buffer_left(1), 0);
    EXPECT_TRUE(uart_open(1, 16, 16));  // no longer open
}

}  // namespace
