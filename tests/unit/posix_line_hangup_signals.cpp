#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "posix/clock/poll_waiter.h"
#include "posix/line/hangup_signals.h"

namespace {

// A wait that would block for this long has failed to see the signal.
constexpr uint32_t patient_ms = 60'000;

constexpr int handled_signals[] = {SIGHUP, SIGTERM, SIGPIPE};

// Ends a wait that blocks although it must not; the test then sees that it fired.
volatile sig_atomic_t watchdog_fired = 0;
void on_watchdog(int) { watchdog_fired = 1; }

volatile sig_atomic_t earlier_handler_calls = 0;
void earlier_handler(int) { earlier_handler_calls = earlier_handler_calls + 1; }

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

using Handler = void (*)(int);

Handler disposition(int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler;
}

// Every test starts with the signals installed for a caller and leaves the process's
// dispositions as it found them.
class HangupSignals : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < std::size(handled_signals); ++i) sigaction(handled_signals[i], nullptr, &saved[i]);
        signals = std::make_unique<posix::HangupSignals>(waiter);
        ASSERT_TRUE(signals->installed());
        signals->for_caller();
        watchdog_fired = 0;
        struct sigaction action {};
        action.sa_handler = on_watchdog;
        sigaction(SIGALRM, &action, &saved_alarm);
        alarm(30);
    }
    void TearDown() override {
        alarm(0);
        sigaction(SIGALRM, &saved_alarm, nullptr);
        signals.reset();
        for (size_t i = 0; i < std::size(handled_signals); ++i) sigaction(handled_signals[i], &saved[i], nullptr);
    }
    int wake_fd() const { return signals->wait_source().wait_fd(); }
    bool requested() const { return signals->requested(); }

    struct sigaction saved[std::size(handled_signals)]{};
    struct sigaction saved_alarm {};
    posix::PollWaiter waiter;
    std::unique_ptr<posix::HangupSignals> signals;
};

class EachHangupSignal : public HangupSignals, public ::testing::WithParamInterface<int> {};

TEST_P(EachHangupSignal, SetsTheFlagAndWakesTheIdleWaitAtOnce) {
    ASSERT_GE(wake_fd(), 0);
    EXPECT_FALSE(requested());
    EXPECT_FALSE(readable(wake_fd()));

    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_TRUE(requested());
    EXPECT_TRUE(readable(wake_fd()));

    waiter.wait(patient_ms);
    EXPECT_EQ(watchdog_fired, 0);
    // The wait took the wake-up; the flag stays for the lines to see.
    EXPECT_FALSE(readable(wake_fd()));
    EXPECT_TRUE(requested());
}

std::string signal_name(const ::testing::TestParamInfo<int>& signal_info) {
    return signal_info.param == SIGHUP ? "SIGHUP" : "SIGTERM";
}

INSTANTIATE_TEST_SUITE_P(HangupSignals, EachHangupSignal, ::testing::Values(SIGHUP, SIGTERM), signal_name);

// Before a port is opened for a caller (a local run, start-up) nobody can hang up: the
// signal ends the program as it does without a door.
TEST(HangupSignalsWithoutCaller, EndTheProgramAsWithoutADoor) {
    for (const int signal_number : {SIGHUP, SIGTERM}) {
        EXPECT_EXIT(
            {
                signal(signal_number, SIG_DFL);
                posix::PollWaiter waiter;
                const posix::HangupSignals signals(waiter);  // as a program starts: no port opened yet
                raise(signal_number);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(signal_number), "");
    }
}

TEST(HangupSignalsWithoutCaller, AnIgnoredSignalStaysIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            posix::PollWaiter waiter;
            const posix::HangupSignals signals(waiter);
            raise(SIGHUP);
            raise(SIGHUP);
            std::_Exit(signals.requested() ? 1 : 7);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST_F(HangupSignals, ASignalFromElsewhereEndsAWaitThatIsBlocking) {
    // Whether it comes before the poll or during it, the byte in the pipe ends the wait.
    std::thread sender([] { kill(getpid(), SIGHUP); });
    waiter.wait(patient_ms);
    sender.join();
    EXPECT_EQ(watchdog_fired, 0);
    EXPECT_TRUE(requested());
}

TEST_F(HangupSignals, MoreSignalsWhileHangingUpDoNotEndTheProgram) {
    for (const int signal_number : {SIGTERM, SIGTERM, SIGHUP, SIGTERM}) ASSERT_EQ(raise(signal_number), 0);
    // Still here, and one wait takes every wake-up.
    EXPECT_TRUE(requested());
    waiter.wait(patient_ms);
    EXPECT_EQ(watchdog_fired, 0);
    EXPECT_FALSE(readable(wake_fd()));
}

TEST_F(HangupSignals, AWriteToAClosedPipeFailsWithEpipeInsteadOfKilling) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    errno = 0;
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
    EXPECT_EQ(disposition(SIGPIPE), SIG_IGN);
    EXPECT_FALSE(requested());
}

// One set of handlers per process: a second object while the first has them installs
// nothing, hears nothing, and going away takes nothing from the first.
TEST_F(HangupSignals, ASecondAtOnceIsRefusedAndTheFirstKeepsTheSignals) {
    const int fd = wake_fd();
    const Handler handler = disposition(SIGHUP);
    {
        posix::PollWaiter other_waiter;
        posix::HangupSignals second(other_waiter);
        EXPECT_FALSE(second.installed());
        EXPECT_EQ(second.wait_source().wait_fd(), -1);
        EXPECT_EQ(disposition(SIGHUP), handler);
        second.for_caller();
        ASSERT_EQ(raise(SIGHUP), 0);
        EXPECT_FALSE(second.requested());
        EXPECT_TRUE(requested());
    }
    EXPECT_EQ(wake_fd(), fd);
    EXPECT_EQ(disposition(SIGHUP), handler);
    EXPECT_TRUE(readable(fd));
    EXPECT_TRUE(requested());
}

// Made and destroyed twice in one process, the signals behave the same both times: each
// object starts with no hang-up, hears its own, and going away puts back the dispositions
// it found.
TEST_F(HangupSignals, EachObjectPutsBackTheDispositionsItFound) {
    signals.reset();
    earlier_handler_calls = 0;
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, earlier_handler);
    signal(SIGPIPE, SIG_DFL);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        int pipe_fd = -1;
        {
            posix::HangupSignals object(waiter);
            ASSERT_TRUE(object.installed());
            object.for_caller();
            pipe_fd = object.wait_source().wait_fd();
            ASSERT_GE(pipe_fd, 0);
            for (const int signal_number : {SIGHUP, SIGTERM}) {
                EXPECT_NE(disposition(signal_number), SIG_IGN) << signal_number;
                EXPECT_NE(disposition(signal_number), SIG_DFL) << signal_number;
                EXPECT_NE(disposition(signal_number), earlier_handler) << signal_number;
            }
            EXPECT_EQ(disposition(SIGPIPE), SIG_IGN);
            EXPECT_FALSE(object.requested());
            ASSERT_EQ(raise(SIGTERM), 0);
            EXPECT_EQ(earlier_handler_calls, round - 1);
            EXPECT_TRUE(object.requested());
            waiter.wait(patient_ms);  // the object's wake-up is the waiter's
            EXPECT_EQ(watchdog_fired, 0);
            EXPECT_FALSE(readable(pipe_fd));
        }
        EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
        EXPECT_EQ(disposition(SIGTERM), earlier_handler);
        EXPECT_EQ(disposition(SIGPIPE), SIG_DFL);
        EXPECT_LT(fcntl(pipe_fd, F_GETFD), 0);  // the pipe went with it
        ASSERT_EQ(raise(SIGTERM), 0);
        EXPECT_EQ(earlier_handler_calls, round);
    }
}

}  // namespace
