// stdio — the door on standard input and output, as a BBS starts it on the caller's pty
// or on pipes. The tests hand the line the descriptors a BBS would put at 0 and 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"
#include "posix/line/borrowed_descriptors.h"
#include "posix/line/stdio_line.h"
#include "posix_line_helpers.h"

namespace {

using line_test::PtyPair;
using line_test::put;
using line_test::same_settings;
using line_test::take;
using posix::StdioLine;
using posix::StreamLine;

// The door's standard input and output: the slave of the BBS's pty, opened once, as two
// descriptors of one open file.
struct CallerTerminal {
    PtyPair pty;
    int in = -1, out = -1;
    termios before{};
    int flags_before = 0;

    CallerTerminal() {
        in = pty.open_slave();
        out = dup(in);
        tcgetattr(in, &before);
        flags_before = fcntl(in, F_GETFL);
    }
    ~CallerTerminal() {
        for (int fd : {in, out})
            if (fd >= 0) ::close(fd);
    }
    CallerTerminal(const CallerTerminal&) = delete;
    CallerTerminal& operator=(const CallerTerminal&) = delete;

    termios now() const {
        termios t{};
        tcgetattr(in, &t);
        return t;
    }
    bool as_before() const { return same_settings(now(), before) && fcntl(in, F_GETFL) == flags_before; }
};

TEST(StdioLine, TerminalIsRawForTheRunAndRestoredExactly) {
    posix::SystemClock clock;
    posix::PollWaiter waiter;
    CallerTerminal terminal;
    ASSERT_GE(terminal.in, 0);
    // As a login shell leaves it: line editing, echo, signals, CR to LF, LF to CR LF.
    ASSERT_TRUE(terminal.before.c_lflag & ICANON);
    ASSERT_TRUE(terminal.before.c_lflag & ECHO);
    ASSERT_TRUE(terminal.before.c_oflag & OPOST);
    StdioLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(terminal.in, terminal.out, error)) << error;
    const termios raw = terminal.now();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    EXPECT_TRUE(fcntl(terminal.in, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(line.carrier());

    // Every key as typed, Ctrl-C and CR included; every byte as sent, LF without a CR.
    const line_test::Polled polled(waiter, line);
    line.set_dtr(true);
    const std::string keys = line_test::text({'a', 3, '\r', 0x7F, 0x1A, 0x1C, 0xFF, 0});
    put(terminal.pty.master, keys);
    EXPECT_EQ(line_test::receive(waiter, line, keys.size()), keys);
    const std::string screen = line_test::text({'x', '\n', '\r', '\t', 0x1B, '[', 'H', 0xFF});
    line_test::send(waiter, line, screen);
    EXPECT_EQ(take(terminal.pty.master, screen.size()), screen);
    EXPECT_TRUE(line_test::quiet(terminal.pty.master));

    line.finish();
    EXPECT_FALSE(line.carrier());
    EXPECT_TRUE(terminal.as_before());
    EXPECT_TRUE(same_settings(terminal.now(), terminal.before));
}

// The BBS's end of the pty goes away: EIO and POLLHUP on ours are the caller gone.
TEST(StdioLine, TerminalWhoseOtherSideClosesIsAHangUp) {
    posix::SystemClock clock;
    posix::PollWaiter waiter;
    CallerTerminal terminal;
    StdioLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(terminal.in, terminal.out, error)) << error;
    const line_test::Polled polled(waiter, line);
    line.set_dtr(true);
    put(terminal.pty.master, "last");
    EXPECT_EQ(line_test::receive(waiter, line, 4), "last");
    terminal.pty.close_master();
    waiter.wait(line_test::patient_ms);
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
    // Given back as found, though nobody is left to use it.
    EXPECT_EQ(fcntl(terminal.in, F_GETFL), terminal.flags_before);
}

// Whatever ends the program, the BBS gets its terminal back as it was.
TEST(StdioLine, TerminalIsRestoredOnEveryWayOut) {
    posix::SystemClock clock;
    const struct {
        const char* how;
        void (*end)();
        int signal_number;  // 0: an exit with code 7
    } cases[] = {
        {"exit", [] { std::exit(7); }, 0},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"segmentation fault", [] { raise(SIGSEGV); }, SIGSEGV},
        {"interrupt", [] { raise(SIGINT); }, SIGINT},
        {"quit", [] { raise(SIGQUIT); }, SIGQUIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        CallerTerminal terminal;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // No core file for the signals that would leave one. Each signal does what it does
            // by default before the line comes: whatever started the tests may have had the
            // keyboard's signals ignored, a sanitizer may have taken the faults.
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            for (const int s : {SIGINT, SIGQUIT, SIGSEGV, SIGABRT}) signal(s, SIG_DFL);
            StdioLine line{clock, line_test::untranslated};
            std::string error;
            if (!line.open(terminal.in, terminal.out, error)) _exit(90);
            posix::return_descriptors_on_fatal_signals();
            termios raw{};
            tcgetattr(terminal.in, &raw);
            if (raw.c_lflag & ICANON) _exit(91);
            c.end();
            _exit(92);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.signal_number == 0) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 7);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), c.signal_number);
        }
        EXPECT_TRUE(terminal.as_before());
    }
}

// A handler installed before the line (the console's, say) still runs after the return.
TEST(StdioLine, FatalSignalStillReachesTheHandlerBefore) {
    posix::SystemClock clock;
    CallerTerminal terminal;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGINT, [](int) { _exit(42); });
        StdioLine line{clock, line_test::untranslated};
        std::string error;
        if (!line.open(terminal.in, terminal.out, error)) _exit(90);
        posix::return_descriptors_on_fatal_signals();
        raise(SIGINT);
        _exit(92);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_TRUE(terminal.as_before());
}

// Standard input and output on two pipes, as a BBS without a pty runs a door.
class StdioPipes : public ::testing::Test {
protected:
    void SetUp() override {
        int keys[2], screen[2];
        ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(screen, O_CLOEXEC), 0);
        door_in = keys[0];
        caller_keys = keys[1];
        caller_screen = screen[0];
        door_out = screen[1];
        // A write to a pipe nobody reads must be an EPIPE here, as the host has it.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &former_pipe);
        std::string error;
        ASSERT_TRUE(line.open(door_in, door_out, error)) << error;
        line.set_dtr(true);
        waiter.add(line);
        waiter.add(line.output_source());
    }
    void TearDown() override {
        waiter.remove(line.output_source());
        waiter.remove(line);
        line.finish();
        for (int fd : {door_in, door_out, caller_keys, caller_screen})
            if (fd >= 0) ::close(fd);
        sigaction(SIGPIPE, &former_pipe, nullptr);
    }

    posix::SystemClock clock;
    posix::PollWaiter waiter;
    StdioLine line{clock, line_test::untranslated};
    int door_in = -1, door_out = -1, caller_keys = -1, caller_screen = -1;
    struct sigaction former_pipe {};
};

TEST_F(StdioPipes, BytesBothWaysAndTheOutputPipeIsPolledOnlyWhileOutputIsHeld) {
    EXPECT_TRUE(line.carrier());
    EXPECT_EQ(line.wait_fd(), door_in);
    EXPECT_EQ(line.wait_events(), POLLIN);  // room on the other pipe is not its business
    EXPECT_EQ(line.output_source().wait_fd(), -1);
    put(caller_keys, "keys");
    EXPECT_EQ(line_test::receive(waiter, line, 4), "keys");
    const uint8_t echo = 'k';
    ASSERT_EQ(line.write(&echo, 1), 1u);
    EXPECT_EQ(line.output_source().wait_fd(), door_out);
    EXPECT_EQ(line.output_source().wait_events(), POLLOUT);
    EXPECT_EQ(line.wait_events(), POLLIN);
    waiter.wait(0);
    EXPECT_EQ(line.held_output(), 0u);
    EXPECT_EQ(line.output_source().wait_fd(), -1);
    EXPECT_EQ(take(caller_screen, 1), "k");
}

TEST_F(StdioPipes, ReaderWhoStopsReadingMakesWritesWaitThenDrainsThroughTheWaits) {
    const std::string chunk = line_test::pattern(4096);
    std::string taken_bytes;
    size_t short_writes = 0;
    for (int i = 0; i < 4096 && short_writes < 3; ++i) {
        const size_t taken = line.write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        taken_bytes.append(chunk, 0, taken);
        ASSERT_LE(line.held_output(), StreamLine::output_capacity);
        if (taken < chunk.size()) ++short_writes;
        waiter.wait(0);
    }
    ASSERT_EQ(short_writes, 3u);
    EXPECT_EQ(line.held_output(), StreamLine::output_capacity);
    EXPECT_FALSE(line.clear_to_send());
    EXPECT_TRUE(line.carrier());

    std::string received;
    std::thread reader([&] { received = take(caller_screen, taken_bytes.size()); });
    // Each wait wakes when the pipe has room again: it is polled for it.
    for (int i = 0; i < 100000 && line.held_output() > 0; ++i) waiter.wait(line_test::patient_ms);
    reader.join();
    EXPECT_EQ(line.held_output(), 0u);
    EXPECT_TRUE(line.clear_to_send());
    ASSERT_EQ(received.size(), taken_bytes.size());
    EXPECT_TRUE(received == taken_bytes);
}

TEST_F(StdioPipes, EndOfInputIsAHangUp) {
    put(caller_keys, "q");
    ::close(caller_keys);
    caller_keys = -1;
    waiter.wait(line_test::patient_ms);
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
    EXPECT_EQ(line_test::read_all(line), "q");
}

TEST_F(StdioPipes, OutputNobodyReadsIsAHangUp) {
    ::close(caller_screen);
    caller_screen = -1;
    const uint8_t byte = 'x';
    line.write(&byte, 1);
    waiter.wait(line_test::patient_ms);
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
    EXPECT_EQ(line.output_source().wait_fd(), -1);
}

TEST(StdioLineOpen, RefusesDescriptorsItCannotUse) {
    posix::SystemClock clock;
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const int closed = dup(ends[0]);
    ::close(closed);
    const struct {
        int in, out;
        std::string error;
    } cases[] = {
        {closed, ends[1], "descriptor " + std::to_string(closed) + " is not open"},
        {ends[0], closed, "descriptor " + std::to_string(closed) + " is not open"},
        {ends[1], ends[1], "descriptor " + std::to_string(ends[1]) + " is not open for reading"},
        {ends[0], ends[0], "descriptor " + std::to_string(ends[0]) + " is not open for writing"},
    };
    for (const auto& c : cases) {
        StdioLine line{clock, line_test::untranslated};
        std::string error;
        EXPECT_FALSE(line.open(c.in, c.out, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(line.carrier());
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
