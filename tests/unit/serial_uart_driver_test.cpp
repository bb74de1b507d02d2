#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "serial/uart_driver.h"
#include "tests/support/fake_line.h"
#include "tests/support/test_machine.h"

// Array allocations without exceptions fail on request, so that a heap that cannot give the
// rings can be played. Everything else allocates as usual.
namespace {
int array_allocations_before_failure = -1;  // -1: never fail
}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (array_allocations_before_failure == 0) {
        array_allocations_before_failure = -1;
        return nullptr;
    }
    if (array_allocations_before_failure > 0) --array_allocations_before_failure;
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

constexpr uint16_t com1 = 0x3F8, com3 = 0x3E8;
constexpr uint16_t rbr = 0, ier = 1, iir = 2, fcr = 2, lcr = 3, mcr = 4, msr = 6;
constexpr uint16_t master_command = 0x20, master_mask = 0x21, slave_command = 0xA0, slave_mask = 0xA1;
constexpr uint16_t recorder_base = 0x300, second_recorder_base = 0x310;

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string join(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : " ") + p;
    return s;
}

// A UART that keeps what is written to it and logs every access by register offset:
// "r5" a read of the line status, "w4:0B" a write of 0Bh to the modem control. The
// identification register answers from a script, then with its default.
class RecordingUart final : public pc::PortDevice {
public:
    RecordingUart(uint16_t base, std::string tag, std::vector<std::string>& log)
        : base_(base), tag_(std::move(tag)), log_(log) {
        pc::claim_ports(base_, 8, this);
    }
    ~RecordingUart() override { pc::release_ports(this); }

    uint8_t port_read(uint16_t address) override {
        const auto offset = static_cast<uint16_t>(address - base_);
        log_.push_back(tag_ + "r" + std::to_string(offset));
        if (offset == iir) {
            if (iir_script.empty()) return iir_default;
            const uint8_t id = iir_script.front();
            iir_script.pop_front();
            return id;
        }
        if (offset <= 1 && (regs[lcr] & 0x80)) return divisor[offset];
        return regs[offset];
    }

    void port_write(uint16_t address, uint8_t value) override {
        const auto offset = static_cast<uint16_t>(address - base_);
        log_.push_back(tag_ + "w" + std::to_string(offset) + ":" + hex(value));
        if (offset <= 1 && (regs[lcr] & 0x80))
            divisor[offset] = value;
        else
            regs[offset] = value;
    }

    std::array<uint8_t, 8> regs{};
    std::array<uint8_t, 2> divisor{};
    std::deque<uint8_t> iir_script;
    uint8_t iir_default = 0x01;  // nothing pending

private:
    uint16_t base_;
    std::string tag_;
    std::vector<std::string>& log_;
};

int previous_handler_runs = 0;
void previous_handler(pc::Registers&) { ++previous_handler_runs; }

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
    pc::set_vector(0x72, leave_in_service);
    pc::port_out(slave_mask, 0xFB);
    pc::pic_raise(10);
    pc::enable_interrupts();
    pc::pic_lower(10);
    pc::port_out(slave_mask, 0xFF);
}

uint8_t vector_of(uint8_t irq) { return static_cast<uint8_t>(irq > 7 ? 0x70 + irq - 8 : 0x08 + irq); }

// Played at every idle wait, after the UART models took their input: a line that refuses
// everything for a number of waits, then takes again; what a test does at a given wait.
test::FakeLine* refusing_line = nullptr;
int refused_waits_left = 0;
std::function<void(int)> at_wait;
int waits_played = 0;
constexpr int stuck_after_waits = 1000;

void play_idle_wait() {
    ++waits_played;
    if (refusing_line && refused_waits_left > 0 && --refused_waits_left == 0) refusing_line->full = false;
    if (at_wait) at_wait(waits_played);
    // A wait loop that nothing would end fails the test instead of hanging it.
    if (waits_played > stuck_after_waits) throw std::runtime_error("an idle wait loop never ended");
}

// A request on IRQ 4 as a UART makes it: the line rises, the handler runs, the line drops.
void play_irq4() {
    pc::pic_raise(4);
    pc::enable_interrupts();
    pc::pic_lower(4);
}

class UartDriver : public ::testing::Test {
protected:
    void SetUp() override {
        for (test::FakeLine& l : lines) l = test::FakeLine{};
        test::start_test_machine({}, nullptr, {&lines[0], &lines[1], &lines[2], &lines[3]});
        uart_reset();
        log.clear();
        previous_handler_runs = 0;
        in_service_setups = 0;
        array_allocations_before_failure = -1;
        refusing_line = nullptr;
        refused_waits_left = 0;
        at_wait = nullptr;
        waits_played = 0;
        pc::add_idle_hook(play_idle_wait);
    }

    int waits() const { return test::machine().waiter.waits; }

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

    std::array<test::FakeLine, 4> lines;
    std::array<uint16_t, 4> port_ring_sizes{};
    std::vector<std::string> log;
};

// The register traffic of uart_set_line for the line-control value and divisor it must
// program, the ring reset of both rings included.
std::string set_line_traffic(uint8_t line_control, uint16_t divisor) {
    return "r5 r0 w3:" + hex(line_control) + " r3 w3:" + hex(line_control | 0x80u) + " w0:" + hex(divisor & 0xFFu) +
           " w1:" + hex(divisor >> 8) + " r3 w3:" + hex(line_control) + " r6 r5 r0 r2 w4:0B" + " r6 r5 r0 r2 r2 r6 r5";
}

TEST_F(UartDriver, OpenProgramsTheUartTakesTheIrqAndCloseGivesItBack) {
    struct Case {
        uint8_t irq;
        uint8_t master_open, slave_open;  // masks after open, both FFh before
        uint8_t master_closed, slave_closed;
    };
    const Case cases[] = {
        {3, 0xF7, 0xFF, 0xFF, 0xFF},  {4, 0xEF, 0xFF, 0xFF, 0xFF}, {0, 0xFE, 0xFF, 0xFF, 0xFF},
        {7, 0x7F, 0xFF, 0xFF, 0xFF},  {8, 0xFB, 0xFE, 0xFB, 0xFF}, {10, 0xFB, 0xFB, 0xFB, 0xFF},
        {15, 0xFB, 0x7F, 0xFB, 0xFF},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "irq " << int{k.irq});
        SetUp();
        RecordingUart uart(recorder_base, "", log);
        uart.regs[ier] = 0x05;  // as another program left it
        uart_base[1] = recorder_base;
        uart_irq[1] = k.irq;
        const uint8_t vector = vector_of(k.irq);
        pc::set_vector(vector, previous_handler);
        pc::port_out(master_mask, 0xFF);
        pc::port_out(slave_mask, 0xFF);

        ASSERT_TRUE(uart_open(2, 2048, 2048));
        EXPECT_EQ(join(log), "r1 w1:0D r6 r5 r0 r2 w4:0B");
        EXPECT_EQ(pc::get_vector(vector), uart_interrupt);
        EXPECT_EQ(pc::port_in(master_mask), k.master_open);
        EXPECT_EQ(pc::port_in(slave_mask), k.slave_open);
        EXPECT_TRUE(pc::interrupts_enabled());
        EXPECT_EQ(uart_buffer_left(2), 2048);

        log.clear();
        uart_close(2);
        EXPECT_EQ(join(log), "w1:05 r6 r5 r0 r2");
        EXPECT_EQ(pc::get_vector(vector), previous_handler);
        EXPECT_EQ(pc::port_in(master_mask), k.master_closed);
        EXPECT_EQ(pc::port_in(slave_mask), k.slave_closed);
        EXPECT_EQ(uart.regs[mcr], 0x0B);  // DTR and RTS left on
        EXPECT_TRUE(pc::interrupts_enabled());
        EXPECT_EQ(uart_buffer_left(2), 0);
        EXPECT_EQ(previous_handler_runs, 0);
    }
}

TEST_F(UartDriver, Irq10UsesVector72hTheCascadeAndEndsEveryInterruptAtBothControllers) {
    uart_irq[0] = 10;
    leave_irq10_in_service();
    ASSERT_EQ(in_service_setups, 1);
    ASSERT_EQ(in_service(master_command), 0x04);
    ASSERT_EQ(in_service(slave_command), 0x04);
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
    EXPECT_EQ(pc::get_vector(0x72), leave_in_service);
    EXPECT_EQ(pc::port_in(master_mask), 0xB8);  // cascade left unmasked
    EXPECT_EQ(pc::port_in(slave_mask), 0xFF);
    EXPECT_EQ(pc::port_in(com1 + mcr), 0x0B);
    EXPECT_EQ(lines[0].dtr_changes, std::vector<bool>{true});  // raised once, never lowered
}

TEST_F(UartDriver, SetLineEndsTheSlavesInterruptOnlyForAnIrqAbove7) {
    struct Case {
        uint8_t irq;
        uint8_t slave_in_service_after;
    };
    for (const Case& k : {Case{4, 0x04}, Case{3, 0x04}, Case{10, 0x00}, Case{15, 0x00}}) {
        SCOPED_TRACE(testing::Message() << "irq " << int{k.irq});
        SetUp();
        uart_irq[0] = k.irq;
        leave_irq10_in_service();
        ASSERT_TRUE(uart_open(1, 16, 16));
        uart_set_line(1, 2400, 8, 'N', 1);
        EXPECT_EQ(in_service(master_command), 0x00);
        EXPECT_EQ(in_service(slave_command), k.slave_in_service_after);
    }
}

TEST_F(UartDriver, DivisorAndLineControlTable) {
    struct Case {
        int32_t speed;
        uint8_t data_bits;
        char parity;
        uint8_t stop_bits;
        uint16_t divisor;
        uint8_t line_control;
    };
    const Case cases[] = {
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
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.speed << " " << int{k.data_bits} << " '" << k.parity << "' "
                                        << int{k.stop_bits});
        SetUp();
        RecordingUart uart(recorder_base, "", log);
        uart_base[0] = recorder_base;
        ASSERT_TRUE(uart_open(1, 64, 64));
        log.clear();
        uart_set_line(1, k.speed, k.data_bits, k.parity, k.stop_bits);
        EXPECT_EQ(join(log), set_line_traffic(k.line_control, k.divisor));
        EXPECT_EQ(uart.regs[lcr], k.line_control);
        EXPECT_EQ(uart.divisor[0] | uart.divisor[1] << 8, k.divisor);
        EXPECT_TRUE(pc::interrupts_enabled());
    }
}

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

TEST_F(UartDriver, RefusedOpenTouchesNothing) {
    struct Case {
        const char* what;
        uint8_t port;
        uint8_t irq;
        uint16_t rx_size, tx_size;
        int allocations_before_failure;
    };
    const Case cases[] = {
        {"port 0", 0, 4, 2048, 2048, -1},
        {"port 5", 5, 4, 2048, 2048, -1},
        {"port 255", 255, 4, 2048, 2048, -1},
        {"an irq the controllers lack", 1, 16, 2048, 2048, -1},
        {"no receive ring", 1, 4, 0, 2048, -1},
        {"no transmit ring", 1, 4, 2048, 0, -1},
        {"receive ring not allocated", 1, 4, 2048, 2048, 0},
        {"transmit ring not allocated", 1, 4, 2048, 2048, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        RecordingUart uart(recorder_base, "", log);
        uart_base = {recorder_base, recorder_base, recorder_base, recorder_base};
        uart_irq[0] = k.irq;
        pc::set_vector(0x0C, previous_handler);
        array_allocations_before_failure = k.allocations_before_failure;

        EXPECT_FALSE(uart_open(k.port, k.rx_size, k.tx_size));
        EXPECT_EQ(join(log), "");
        EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
        EXPECT_EQ(pc::port_in(master_mask), 0xB8);
        EXPECT_EQ(pc::port_in(slave_mask), 0xFF);
        EXPECT_EQ(uart_buffer_left(1), 0);
        EXPECT_TRUE(pc::interrupts_enabled());

        // Nothing was half done: the port opens normally afterwards.
        uart_irq[0] = 4;
        EXPECT_TRUE(uart_open(1, 2048, 2048));
        EXPECT_EQ(uart_buffer_left(1), 2048);
    }
}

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

TEST_F(UartDriver, ModemAndLineStatusAreReadAtOnceOpenOrNot) {
    struct Case {
        bool carrier, cts, line_full;
        bool expect_carrier, expect_cts_off, expect_tx_busy;
    };
    const Case cases[] = {
        {true, true, false, true, false, false}, {false, true, false, false, false, false},
        {true, false, false, true, true, false}, {false, false, false, false, true, false},
        {true, true, true, true, false, true},
    };
    for (const bool opened : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "open " << opened << " carrier " << k.carrier << " cts " << k.cts
                                            << " full " << k.line_full);
            SetUp();
            if (opened) {
                ASSERT_TRUE(uart_open(1, 16, 16));
            }
            lines[0].carrier_on = k.carrier;
            lines[0].cts_on = k.cts;
            if (k.line_full) {
                lines[0].full = true;
                pc::port_out(com1 + rbr, 'x');  // held in the transmit holding register
            }
            EXPECT_EQ(uart_carrier(1), k.expect_carrier);
            EXPECT_EQ(uart_cts_off(1), k.expect_cts_off);
            EXPECT_EQ(uart_tx_busy(1), k.expect_tx_busy);
        }
    }
}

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
    EXPECT_TRUE(uart_carrier(3));
    EXPECT_TRUE(uart_cts_off(3));
    EXPECT_TRUE(uart_tx_busy(3));
    EXPECT_EQ(join(log), "r6 r6 r5");
}

TEST_F(UartDriver, FullReceiveRingOf2048) {
    ASSERT_TRUE(open(1, 2048, 2048));
    uart_set_line(1, 38400, 8, 'N', 1);
    std::string sent;
    for (int i = 0; i < 2048; ++i) sent += static_cast<char>(i * 7 % 251 + 1);
    arrive(lines[0], sent.substr(0, 1000));
    EXPECT_EQ(uart_buffer_left(1), 1048);
    arrive(lines[0], sent.substr(1000));
    EXPECT_EQ(uart_buffer_left(1), 0);
    arrive(lines[0], "!");  // the 2049th, before any read
    EXPECT_TRUE(lines[0].incoming.empty());
    EXPECT_EQ(uart_buffer_left(1), 0);

    std::string got;
    for (int i = 0; i < 2048; ++i) got += static_cast<char>(uart_read(1));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(uart_buffer_left(1), 2048);
    EXPECT_EQ(uart_read(1), 0);  // the 2049th was lost
    EXPECT_EQ(uart_buffer_left(1), 2048);

    arrive(lines[0], "again");
    EXPECT_EQ(read_all(1), "again");
}

TEST_F(UartDriver, ReceiveRingWrapsAround) {
    for (const uint16_t size : {uint16_t{4}, uint16_t{6}, uint16_t{7}}) {
        SCOPED_TRACE(size);
        SetUp();
        ASSERT_TRUE(open(1, size, 4));
        uart_set_line(1, 9600, 8, 'N', 1);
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
}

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
    lines[0].full = true;
    for (char c : std::string("abcde")) uart_write_wait(1, static_cast<uint8_t>(c));  // a held, bcde fill the ring
    arrive(lines[0], "rx");
    const int waits_before = waits();

    uart_reset_rings(1, 'O');
    EXPECT_EQ(uart_buffer_left(1), 14);  // the receive ring kept its two
    uart_write_wait(1, 'f');             // room at once: the transmit ring is empty
    EXPECT_EQ(waits(), waits_before);

    uart_reset_rings(1, 'i');
    EXPECT_EQ(uart_buffer_left(1), 16);
    EXPECT_EQ(uart_read(1), 0);

    lines[0].full = false;
    pc::idle_wait();
    EXPECT_EQ(lines[0].written, "af");
}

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

TEST_F(UartDriver, WriteWaitIdlesWhileTheLineRefuses) {
    for (int refused : {1, 3, 40}) {
        SCOPED_TRACE(refused);
        SetUp();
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
}

TEST_F(UartDriver, DrainIdlesUntilTheRingIsEmptyAndTheTransmitterInterruptOff) {
    for (int refused : {1, 5}) {
        SCOPED_TRACE(refused);
        SetUp();
        ASSERT_TRUE(uart_open(1, 16, 8));
        uart_set_line(1, 9600, 8, 'N', 1);
        refuse_writes_for(lines[0], refused);
        for (char c : std::string("xyz")) uart_write_wait(1, static_cast<uint8_t>(c));
        EXPECT_EQ(waits(), 0);
        EXPECT_EQ(pc::port_in(com1 + ier), 0x0F);
        uart_drain(1);
        EXPECT_EQ(lines[0].written, "xyz");
        EXPECT_EQ(waits(), refused + 1);
        EXPECT_EQ(pc::port_in(com1 + ier), 0x0D);
    }
}

TEST_F(UartDriver, DrainAlsoWaitsForTheTransmitterInterruptToGoOff) {
    ASSERT_TRUE(uart_open(1, 16, 8));
    uart_set_line(1, 9600, 8, 'N', 1);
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

TEST_F(UartDriver, DrainWaitsForTheRingEvenWithTheTransmitterInterruptOff) {
    RecordingUart uart(recorder_base, "", log);
    uart_base[0] = recorder_base;
    ASSERT_TRUE(uart_open(1, 16, 16));
    uart_write_wait(1, 'Z');
    uart.regs[ier] = 0x0D;
    uart.regs[msr] = 0x80;  // the caller stays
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

TEST_F(UartDriver, FifosLeftOnByAnotherProgram) {
    struct Case {
        uint8_t fifo_control;
        size_t burst;
    };
    // Trigger levels 14 and 1: data below the level is reported as a character time-out.
    for (const Case& k : {Case{0xC1, 5}, Case{0xC1, 20}, Case{0x01, 5}, Case{0x41, 3}}) {
        SCOPED_TRACE(testing::Message() << "fcr " << int{k.fifo_control} << " burst " << k.burst);
        SetUp();
        pc::port_out(com1 + fcr, k.fifo_control);
        ASSERT_TRUE(open(1, 64, 64));
        uart_set_line(1, 9600, 8, 'N', 1);
        std::string burst;
        for (size_t i = 0; i < k.burst; ++i) burst += static_cast<char>('A' + i);
        arrive(lines[0], burst);
        EXPECT_EQ(read_all(1), burst);
        for (char c : std::string("sent")) uart_write_wait(1, static_cast<uint8_t>(c));
        uart_drain(1);
        EXPECT_EQ(lines[0].written, "sent");
        EXPECT_EQ(pc::port_in(com1 + iir), 0xC1);  // the driver never touched the FIFOs
        EXPECT_EQ(in_service(master_command), 0x00);
    }
}

TEST_F(UartDriver, HandlerTrafficByIdentification) {
    struct Case {
        std::deque<uint8_t> ids;
        uint8_t ier_before;
        const char* transmit;  // queued before the interrupt
        const char* traffic;
        const char* received;
    };
    const Case cases[] = {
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
    for (const Case& k : cases) {
        SCOPED_TRACE(k.traffic);
        SetUp();
        RecordingUart uart(recorder_base, "", log);
        uart_base[0] = recorder_base;
        ASSERT_TRUE(open(1, 16, 16));
        uart_set_line(1, 9600, 8, 'N', 1);
        // This UART raises no interrupt by itself: what is queued waits for the one played.
        for (const char* c = k.transmit; *c; ++c) uart_write_wait(1, static_cast<uint8_t>(*c));
        uart.regs[ier] = k.ier_before;
        uart.regs[rbr] = 'Q';
        uart.iir_script = k.ids;
        log.clear();

        play_irq4();
        EXPECT_EQ(join(log), k.traffic);
        EXPECT_EQ(in_service(master_command), 0x00);
        EXPECT_EQ(read_all(1), k.received);
    }
}

TEST_F(UartDriver, ScanRestartsAtPortOneAndPassesOverAPortItCannotHandle) {
    RecordingUart first(recorder_base, "A.", log);
    RecordingUart second(second_recorder_base, "B.", log);
    uart_base[0] = recorder_base;
    uart_base[1] = second_recorder_base;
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
    EXPECT_EQ(pc::port_in(master_mask), 0xA8);
    arrive(lines[2], "still");
    EXPECT_EQ(read_all(3), "still");
    uart_close(3);
    EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
    EXPECT_EQ(pc::port_in(master_mask), 0xB8);
    EXPECT_EQ(pc::port_in(com3 + mcr), 0x0B);
}

TEST_F(UartDriver, CloseAllClosesEveryOpenPort) {
    pc::set_vector(0x0B, previous_handler);
    pc::set_vector(0x0C, previous_handler);
    ASSERT_TRUE(open(1, 16, 16));
    ASSERT_TRUE(open(2, 16, 16));
    EXPECT_EQ(pc::port_in(master_mask), 0xA0);
    uart_close_all();
    EXPECT_EQ(pc::get_vector(0x0B), previous_handler);
    EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
    EXPECT_EQ(pc::port_in(master_mask), 0xB8);
    EXPECT_EQ(uart_buffer_left(1), 0);
    EXPECT_EQ(uart_buffer_left(2), 0);
    EXPECT_TRUE(uart_open(1, 16, 16));
    EXPECT_TRUE(uart_open(2, 16, 16));
    uart_close_all();
    uart_close_all();  // nothing open: nothing to do
    EXPECT_EQ(pc::port_in(master_mask), 0xB8);
}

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
