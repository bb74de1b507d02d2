#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/registers.h"
#include "runtime/program.h"
#include "tests/support/fake_line.h"
#include "tests/support/test_machine.h"

namespace {

using test::machine;

std::vector<uint32_t>& timeouts() { return machine().waiter.timeouts; }

void release_slice() {
    pc::Registers r;
    pc::intr(0x28, r);
}

void poll_keyboard() {
    pc::Registers r;
    r.ax.w = 0x0100;
    pc::intr(0x16, r);
}

void poll_until_idle() {
    for (int i = 0; i < pc::polls_before_idle; ++i) poll_keyboard();
}

int calls_lost = 0;
void count_lost() { ++calls_lost; }

struct Waits : ::testing::Test {
    test::FakeLine com1, com2;
    void SetUp() override {
        test::start_test_machine({}, nullptr, {&com1, &com2, nullptr, nullptr});
        calls_lost = 0;
    }
};

// Waiting for a key with nothing else due sleeps until input: no tick wakes it.
TEST_F(Waits, AnIdleWaitSleepsUntilInput) {
    pc::idle_wait();
    EXPECT_EQ(timeouts(), std::vector<uint32_t>{pc::until_input});
}

TEST_F(Waits, ASliceReleaseNeverSleeps) {
    release_slice();
    EXPECT_EQ(timeouts(), std::vector<uint32_t>{0});
}

TEST_F(Waits, ReleasesWithinAMillisecondAskTheHostOnce) {
    release_slice();
    release_slice();
    EXPECT_EQ(machine().waiter.waits, 1);
    machine().clock.advance(1);
    release_slice();
    EXPECT_EQ(machine().waiter.waits, 2);
}

// The clock shows hundredths: at 02:12:00.37 the next second is 630 ms away, and a polling
// program's idle sleeps a hundredth past it, so that the second has surely turned. The
// waits of the BIOS and the drivers are not the program's idles.
TEST_F(Waits, TheNextClockSecondBoundsThePollingIdle) {
    machine().clock.advance(370);
    pc::wake_at_next_clock_second();
    poll_until_idle();
    machine().clock.advance(600);
    poll_until_idle();
    pc::idle_wait();
    EXPECT_EQ(timeouts(), (std::vector<uint32_t>{640, 40, pc::until_input}));
}

// Once the second has come the idles do not sleep, nor ask the host again within a
// millisecond, until the program names the next second or waits for input alone again.
TEST_F(Waits, APassedSecondKeepsTheIdlesAwakeUntilTheProgramSaysMore) {
    pc::wake_at_next_clock_second();
    machine().clock.advance(2000);
    poll_until_idle();
    poll_until_idle();
    machine().clock.advance(1);
    poll_until_idle();
    pc::wake_for_input_only();
    poll_until_idle();
    EXPECT_EQ(timeouts(), (std::vector<uint32_t>{0, 0, pc::until_input}));
}

// A polling program with nothing to find before the moment it named sleeps until then in
// one wait, and hears whether the moment came or the wait ended before it.
struct MomentCase {
    const char* name;
    bool named;
    uint32_t host_sleeps_ms;  // what the wait lets pass before it ends
    std::vector<uint32_t> timeouts;
    bool moment_came;
};

class UntilTheMoment : public Waits, public ::testing::WithParamInterface<MomentCase> {};

// At 02:12:00.37 the next second is 630 ms away, the moment a hundredth past it.
TEST_P(UntilTheMoment, OneWaitEndsAtTheMomentOrBefore) {
    const MomentCase& c = GetParam();
    machine().clock.advance(370);
    if (c.named) pc::wake_at_next_clock_second();
    machine().waiter.ms_per_wait = c.host_sleeps_ms;
    EXPECT_EQ(pc::idle_until_named_moment(), c.moment_came);
    EXPECT_EQ(timeouts(), c.timeouts);
}

INSTANTIATE_TEST_SUITE_P(Waits, UntilTheMoment,
                         ::testing::Values(MomentCase{"TheMomentCame", true, 640, {640}, true},
                                           MomentCase{"InputCameFirst", true, 200, {640}, false},
                                           MomentCase{"NoMomentNamed", false, 5000, {pc::until_input}, false}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(Waits, AMomentAlreadyPassedAsksTheHostNothing) {
    pc::wake_at_next_clock_second();
    machine().clock.advance(2000);
    EXPECT_TRUE(pc::idle_until_named_moment());
    EXPECT_EQ(machine().waiter.waits, 0);
}

// The releases of passes that lay within the host's last wait, counted after it, give the
// host no turn; the program's next release does, however soon.
TEST_F(Waits, TheReleasesOfPassesWithinTheLastWaitGiveTheHostNoTurn) {
    machine().waiter.ms_per_wait = 1000;
    pc::idle_wait();
    {
        const pc::PassesOfLastWait within_the_wait;
        release_slice();
        release_slice();
    }
    EXPECT_EQ(machine().waiter.waits, 1);
    release_slice();
    EXPECT_EQ(machine().waiter.waits, 2);
}

// A program that sleeps between its polls keeps time: the machine does not idle for it.
TEST_F(Waits, ADelayStartsTheRunOfPollsAgain) {
    for (int i = 0; i < pc::polls_before_idle - 1; ++i) poll_keyboard();
    pc::delay_ms(2);
    poll_keyboard();
    EXPECT_EQ(machine().waiter.waits, 0);
}

// Every kind of wait ends the call once the watched line has lost its carrier; another
// line's carrier does not count, and the watch ends with its call.
using Wait = void (*)();

class EveryWait : public Waits, public ::testing::WithParamInterface<Wait> {};

TEST_P(EveryWait, TheWatchedCallEndsAtEveryKindOfWait) {
    const Wait wait = GetParam();
    machine().waiter.ms_per_wait = 1;
    pc::watch_call(0, count_lost);
    com2.carrier_on = false;
    wait();
    EXPECT_EQ(calls_lost, 0);
    com1.carrier_on = false;
    wait();
    EXPECT_EQ(calls_lost, 1);
    wait();
    EXPECT_EQ(calls_lost, 1);
}

void idle() { pc::idle_wait(); }
void short_delay() { pc::delay_ms(10); }
const char* const wait_names[] = {"idle_wait", "slice_release", "delay", "polling_program"};

INSTANTIATE_TEST_SUITE_P(Kinds, EveryWait, ::testing::Values(idle, release_slice, short_delay, poll_until_idle),
                         [](const auto& test_info) { return std::string(wait_names[test_info.index]); });

TEST_F(Waits, AStoppedWatchEndsNothing) {
    pc::watch_call(0, count_lost);
    pc::stop_watching_call();
    com1.carrier_on = false;
    pc::idle_wait();
    EXPECT_EQ(calls_lost, 0);
}

// The call's end unwinds the wait that saw it, as a halt from anywhere does.
TEST_F(Waits, AWatchThatHaltsEndsTheProgramFromTheWait) {
    pc::watch_call(0, [] { rt::halt(0); });
    com1.carrier_on = false;
    bool after_wait = false;
    EXPECT_EQ(test::run_as_program([&] {
                  pc::idle_wait();
                  after_wait = true;
              }),
              0);
    EXPECT_FALSE(after_wait);
}

}  // namespace
