#include <gtest/gtest.h>

#include "pc/interrupts.h"
#include "tests/support/test_machine.h"
#include "tools/wait_seconds.h"

namespace {

int clock_reads() {
    int reads = 0;
    for (const pc::InterruptCall& c : pc::call_log()) reads += c.vector == 0x21 && c.in.ax.hi() == 0x2C;
    return reads;
}

// The wait counts turns of the seconds field, so its length depends on where in a second it
// starts; it sleeps between looks, never spins, and looks no more often than it must: once
// at the start and once just after each turn.
TEST(WaitSeconds, CountsSecondBoundariesAndSleepsBetweenLooks) {
    const struct {
        uint8_t hour, minute, second, hundredths;
        int n;
        uint64_t lasts_ms;
    } cases[] = {
        {12, 0, 0, 0, 3, 3000},   {12, 0, 0, 1, 3, 2990},    {12, 0, 0, 50, 3, 2500},  {12, 0, 0, 99, 3, 2010},
        {12, 0, 58, 50, 3, 2500}, {12, 59, 59, 99, 3, 2010}, {23, 59, 57, 0, 3, 3000}, {12, 0, 10, 30, 1, 700},
        {12, 0, 10, 30, 0, 0},    {12, 0, 1, 0, 59, 59000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.hour} << ":" << int{c.minute} << ":" << int{c.second} << "."
                                        << int{c.hundredths} << " n=" << c.n);
        test::TestMachine& m = test::start_test_machine();
        m.clock.start.hour = c.hour;
        m.clock.start.minute = c.minute;
        m.clock.start.second = c.second;
        m.clock.start.hundredths = c.hundredths;
        pc::set_call_logging(true);
        wait_seconds(c.n);
        EXPECT_EQ(m.clock.elapsed_ms, c.lasts_ms);
        EXPECT_EQ(clock_reads(), c.n + 2) << "the start's seconds, the first look, then one per turn";
        pc::set_call_logging(false);
    }
}

}  // namespace
