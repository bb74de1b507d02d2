// fd:N — a descriptor handed down by the BBS, already connected.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string>

#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"
#include "posix/line/fd_line.h"
#include "posix_line_helpers.h"

namespace {

using line_test::put;
using line_test::take;
using posix::FdLine;

// A connected pair of sockets, one end for the line under test and one for the caller. If
// socketpair fails both stay at -1, and the destructor closes neither.
struct SocketPair {
    int line_end = -1, caller = -1;
    SocketPair() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        line_end = ends[0];
        caller = ends[1];
    }
    ~SocketPair() {
        for (int fd : {line_end, caller})
            if (fd >= 0) ::close(fd);
    }
    // A copy would close the same two descriptors a second time, when the numbers may already
    // belong to something else.
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
};

// F_GETFD reads a flag and changes nothing; it fails only when the number is not an open
// descriptor.
bool is_open(int fd) { return fcntl(fd, F_GETFD) >= 0; }

TEST(FdLine, CarrierFromTheStartAndBytesBothWays) {
    posix::SystemClock clock;
    posix::PollWaiter waiter;
    SocketPair pair;
    FdLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(pair.line_end, false, error)) << error;
    const line_test::Polled polled(waiter, line);
    EXPECT_TRUE(line.carrier());
    EXPECT_TRUE(line.clear_to_send());
    EXPECT_EQ(line.wait_fd(), -1);  // the caller waits until the door opens the port
    // open itself makes the descriptor non-blocking, which is why finish has a mode to put back.
    EXPECT_TRUE(fcntl(pair.line_end, F_GETFL) & O_NONBLOCK);
    line.set_dtr(false);  // the BBS's call: the door never hangs it up
    line.set_dtr(true);
    EXPECT_TRUE(line.carrier());
    // Raising DTR opens the port to the caller: wait_fd goes from -1 to the descriptor, so the
    // waiter now wakes for its bytes.
    EXPECT_EQ(line.wait_fd(), pair.line_end);
    put(pair.caller, "key");
    EXPECT_EQ(line_test::receive(waiter, line, 3), "key");
    line_test::send(waiter, line, "screen");
    EXPECT_EQ(take(pair.caller, 6), "screen");
    line.finish();
}

// The BBS goes on with the call after the door: the descriptor stays open, as blocking as
// it was, and what the door sent last reaches the caller first.
TEST(FdLine, FinishLeavesAHandedDescriptorAsItWas) {
    posix::SystemClock clock;
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "owned" : "handed down");
        SocketPair pair;
        // Noted while the descriptor still blocks, for the comparison once the line has let go.
        const int flags = fcntl(pair.line_end, F_GETFL);
        ASSERT_FALSE(flags & O_NONBLOCK);
        FdLine line{clock, line_test::untranslated};
        std::string error;
        ASSERT_TRUE(line.open(pair.line_end, owned, error)) << error;
        line.set_dtr(true);
        const uint8_t last[] = {'b', 'y', 'e'};
        ASSERT_EQ(line.write(last, sizeof last), sizeof last);
        // Nothing waits between the write and this call, so finish must pass on bytes that are
        // still pending before it gives up the descriptor.
        line.finish();
        EXPECT_FALSE(line.carrier());
        EXPECT_EQ(line.wait_fd(), -1);
        EXPECT_EQ(take(pair.caller, 3), "bye");
        if (owned) {
            EXPECT_FALSE(is_open(pair.line_end));
            char byte;
            EXPECT_EQ(::read(pair.caller, &byte, 1), 0);  // the caller sees the end
            // The line has closed this number, so the pair's destructor must not close it again.
            pair.line_end = -1;
        } else {
            ASSERT_TRUE(is_open(pair.line_end));
            EXPECT_EQ(fcntl(pair.line_end, F_GETFL), flags);
            // Writes past the line, straight to the descriptor, to show that the connection still
            // carries data for whoever handed it down.
            put(pair.line_end, "BBS");
            EXPECT_EQ(take(pair.caller, 3), "BBS");
        }
    }
}

TEST(FdLine, HangUpLeavesAHandedDescriptorOpen) {
    posix::SystemClock clock;
    posix::PollWaiter waiter;
    SocketPair pair;
    const int flags = fcntl(pair.line_end, F_GETFL);
    FdLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(pair.line_end, false, error)) << error;
    const line_test::Polled polled(waiter, line);
    line.set_dtr(true);
    ::close(pair.caller);
    pair.caller = -1;
    // The closed far end wakes this wait, and the line drops its carrier within it; no call to
    // finish is needed to get the old flags back.
    waiter.wait(line_test::patient_ms);
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
    EXPECT_TRUE(is_open(pair.line_end));
    EXPECT_EQ(fcntl(pair.line_end, F_GETFL), flags);
}

TEST(FdLine, RefusesADescriptorItCannotUse) {
    posix::SystemClock clock;
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    // Duplicating and closing yields a number that was valid a moment ago and is no longer open.
    // The two pipe ends are open but each goes one way, while a line needs both.
    const int closed = dup(pipe_ends[0]);
    ::close(closed);
    const struct {
        int fd;
        std::string error;
    } cases[] = {
        {closed, "descriptor " + std::to_string(closed) + " is not open"},
        {pipe_ends[0], "descriptor " + std::to_string(pipe_ends[0]) + " is not open for reading and writing"},
        {pipe_ends[1], "descriptor " + std::to_string(pipe_ends[1]) + " is not open for reading and writing"},
    };
    for (const auto& c : cases) {
        FdLine line{clock, line_test::untranslated};
        std::string error;
        EXPECT_FALSE(line.open(c.fd, false, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(line.carrier());
        EXPECT_EQ(line.wait_fd(), -1);
    }
    // A refused descriptor must come back unchanged, so the non-blocking flag may not be set
    // before the checks have passed.
    EXPECT_FALSE(fcntl(pipe_ends[0], F_GETFL) & O_NONBLOCK);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

}  // namespace
