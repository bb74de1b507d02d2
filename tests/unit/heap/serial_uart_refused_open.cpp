#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "pc/interrupts.h"
#include "pc/ports.h"
#include "serial/uart_driver.h"
#include "tests/support/case_names.h"
#include "tests/unit/serial_uart_fixture.h"

// Array allocations without exceptions fail on request, so that a heap that cannot give the
// rings can be played. Everything else allocates as usual. The replacement holds for the
// whole program, which is why this test is a program of its own.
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

using namespace uart_driver_test;

struct RefusedOpenCase {
    const char* what;
    uint8_t port;
    uint8_t irq;
    uint16_t rx_size, tx_size;
    int allocations_before_failure;
};

const RefusedOpenCase refused_open_cases[] = {
    {"port 0", 0, 4, 2048, 2048, -1},
    {"port 5", 5, 4, 2048, 2048, -1},
    {"port 255", 255, 4, 2048, 2048, -1},
    {"an irq the controllers lack", 1, 16, 2048, 2048, -1},
    {"no receive ring", 1, 4, 0, 2048, -1},
    {"no transmit ring", 1, 4, 2048, 0, -1},
    {"receive ring not allocated", 1, 4, 2048, 2048, 0},
    {"transmit ring not allocated", 1, 4, 2048, 2048, 1},
};

class RefusedOpen : public UartTest, public ::testing::WithParamInterface<RefusedOpenCase> {
protected:
    // An allocation left to fail would fail whatever allocates next.
    void TearDown() override { array_allocations_before_failure = -1; }
};

TEST_P(RefusedOpen, TouchesNothing) {
    const RefusedOpenCase& k = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedOpen, ::testing::ValuesIn(refused_open_cases),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.what); });

}  // namespace
