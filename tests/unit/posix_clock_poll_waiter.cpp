#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>
#include <csignal>
#include <vector>

#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"

namespace {

// A wait that would block for this long has failed to see its input.
constexpr uint32_t patient_ms = 5000;

struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe() {
        close(read_end);
        close(write_end);
    }
};

struct Source : posix::WaitSource {
    int fd = -1;
    short events = POLLIN;
    bool pending = false;
    int flushes = 0;
    std::vector<short> gathered;          // revents of each wait
    posix::PollWaiter* waiter = nullptr;  // the one to remove remove_on_gather from
    Source* remove_on_gather = nullptr;

    int wait_fd() const override { return fd; }
    short wait_events() const override { return events; }
    bool input_pending() const override { return pending; }
    void flush_output() override { ++flushes; }
    void gather(short revents) override {
        gathered.push_back(revents);
        if (remove_on_gather) waiter->remove(*remove_on_gather);
    }
};

// Ends a wait that blocks although it must not; the test then sees that it fired.
volatile sig_atomic_t watchdog_fired = 0;
void on_watchdog(int) { watchdog_fired = 1; }

class PollWaiter : public ::testing::Test {
protected:
    void TearDown() override {
        for (Source* s : {&a, &b, &c}) waiter.remove(*s);
        alarm(0);
        signal(SIGALRM, SIG_DFL);
    }
    void arm_watchdog() {
        watchdog_fired = 0;
        struct sigaction action {};
        action.sa_handler = on_watchdog;
        sigaction(SIGALRM, &action, nullptr);
        alarm(30);
    }
    posix::PollWaiter waiter;
    Source a, b, c;
};

TEST_F(PollWaiter, OnePollOverEverySourceThenEachGathers) {
    Pipe pa, pb;
    a.fd = pa.read_end;
    b.fd = pb.read_end;  // c has no descriptor
    for (Source* s : {&a, &b, &c}) waiter.add(*s);
    ASSERT_EQ(write(pb.write_end, "x", 1), 1);
    waiter.wait(patient_ms);
    EXPECT_EQ(a.gathered, std::vector<short>{0});
    EXPECT_EQ(b.gathered, std::vector<short>{POLLIN});
    EXPECT_EQ(c.gathered, std::vector<short>{0});
}

TEST_F(PollWaiter, WritableWhenASourceAsksForIt) {
    Pipe p;
    a.fd = p.write_end;
    a.events = POLLOUT;
    waiter.add(a);
    waiter.wait(patient_ms);
    EXPECT_EQ(a.gathered, std::vector<short>{POLLOUT});
}

TEST_F(PollWaiter, PendingInputDoesNotBlock) {
    Pipe p;  // never written
    a.fd = p.read_end;
    b.pending = true;
    waiter.add(a);
    waiter.add(b);
    arm_watchdog();
    waiter.wait(60'000);
    EXPECT_EQ(watchdog_fired, 0);
    EXPECT_EQ(a.gathered, std::vector<short>{0});
    EXPECT_EQ(b.gathered, std::vector<short>{0});
}

TEST_F(PollWaiter, SourcesComeAndGo) {
    a.waiter = &waiter;
    a.remove_on_gather = &b;
    waiter.add(a);
    waiter.add(b);
    waiter.add(a);  // once only
    waiter.wait(0);
    EXPECT_EQ(a.gathered.size(), 1u);
    EXPECT_TRUE(b.gathered.empty());  // removed before its turn
    waiter.remove(a);
    waiter.wait(0);
    EXPECT_EQ(a.gathered.size(), 1u);
}

// A delay lasts its whole time although input arrives and pending input is never taken,
// and the sources keep flushing and gathering meanwhile.
TEST_F(PollWaiter, SleepLastsItsTimeWhileSourcesKeepMoving) {
    Pipe p;
    a.fd = p.read_end;
    b.pending = true;
    for (Source* s : {&a, &b}) waiter.add(*s);
    ASSERT_EQ(write(p.write_end, "x", 1), 1);
    struct Draining : posix::WaitSource {
        int fd;
        explicit Draining(int f) : fd(f) {}
        int wait_fd() const override { return fd; }
        void gather(short revents) override {
            char byte;
            if (revents & POLLIN) {
                EXPECT_EQ(read(fd, &byte, 1), 1);
            }
        }
    } drain(p.read_end);
    waiter.add(drain);
    const uint64_t start = posix::monotonic_now_ms();
    waiter.sleep(120);
    waiter.remove(drain);
    const uint64_t took = posix::monotonic_now_ms() - start;
    EXPECT_GE(took, 120u);
    EXPECT_LT(took, patient_ms);
    EXPECT_GE(a.flushes, 1);
    ASSERT_FALSE(a.gathered.empty());
    EXPECT_EQ(a.gathered.front(), POLLIN);
    // The pending source did not turn the delay into a spin of zero-timeout polls.
    EXPECT_LT(b.gathered.size(), 1000u);
}

TEST_F(PollWaiter, EveryWaitFlushesEverySourceFirst) {
    for (Source* s : {&a, &b}) waiter.add(*s);
    b.pending = true;
    waiter.wait(patient_ms);
    EXPECT_EQ(a.flushes, 1);
    EXPECT_EQ(b.flushes, 1);
}

// Each waiter polls the sources handed to it and no others, and a waiter made after
// another went away starts with none: nothing is left over from the one before.
TEST_F(PollWaiter, EachWaiterPollsItsOwnSources) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (Source* s : {&a, &b}) s->gathered.clear();
        Pipe pa, pb;
        a.fd = pa.read_end;
        b.fd = pb.read_end;
        posix::PollWaiter first, second;
        first.add(a);
        second.add(b);
        ASSERT_EQ(write(pa.write_end, "x", 1), 1);
        ASSERT_EQ(write(pb.write_end, "y", 1), 1);
        first.wait(patient_ms);
        EXPECT_EQ(a.gathered, std::vector<short>{POLLIN});
        EXPECT_TRUE(b.gathered.empty());
        second.wait(patient_ms);
        EXPECT_EQ(a.gathered, std::vector<short>{POLLIN});
        EXPECT_EQ(b.gathered, std::vector<short>{POLLIN});
        // Removed from one, a source stays with the other.
        second.add(a);
        first.remove(a);
        first.wait(0);
        second.wait(patient_ms);
        EXPECT_EQ(a.gathered, (std::vector<short>{POLLIN, POLLIN}));
        second.remove(a);
        second.remove(b);
    }
}

}  // namespace
