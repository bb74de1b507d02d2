// pty:LINK — a new pseudo-terminal for a terminal program; the test plays the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"
#include "posix/line/hangup_signals.h"
#include "posix/line/pty_line.h"
#include "posix_line_helpers.h"

namespace {

using line_test::put;
using line_test::take;
using line_test::text;
using posix::PtyLine;

class PtyLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir_template[] = "/tmp/kavro-pty-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
        link = dir + "/com1";
    }
    void TearDown() override {
        if (program >= 0) ::close(program);
        ::unlink(link.c_str());
        ::rmdir(dir.c_str());
    }

    // The terminal program opens the port by its link.
    void open_terminal_program() { program = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }
    void close_terminal_program() {
        ::close(program);
        program = -1;
    }

    bool link_exists() const {
        struct stat s {};
        return lstat(link.c_str(), &s) == 0;
    }

    std::string dir, link;
    int program = -1;
    line_test::ClockThatRunsOut clock;
    posix::PollWaiter waiter;
};

TEST_F(PtyLineTest, TerminalProgramOnTheLinkIsTheCaller) {
    PtyLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(link, error)) << error;
    const line_test::Polled polled(waiter, line);
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), line.slave_path());
    // Nobody there yet, and the port not opened: nothing to poll.
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);

    open_terminal_program();
    ASSERT_GE(program, 0);
    line.set_dtr(true);
    EXPECT_TRUE(line.carrier());
    EXPECT_TRUE(line.clear_to_send());
    EXPECT_GE(line.wait_fd(), 0);

    // Raw both ways: nothing echoed, nothing translated.
    const std::string keys = text({'c', '\r', 3, 0x7F, 0xFF});
    put(program, keys);
    EXPECT_EQ(line_test::receive(waiter, line, keys.size()), keys);
    const std::string screen = text({0x1B, '[', '2', 'J', 'x', '\n', 0xC9});
    line_test::send(waiter, line, screen);
    EXPECT_EQ(take(program, screen.size()), screen);
    EXPECT_TRUE(line_test::quiet(program));

    // The program quits: a hang-up, what it sent last still to be read.
    put(program, "bye");
    close_terminal_program();
    waiter.wait(line_test::patient_ms);
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
    EXPECT_EQ(line_test::read_all(line), "bye");

    line.finish();
    EXPECT_FALSE(link_exists());
}

// Opening the port leaves the line awaiting the terminal program; the wait that sees it open
// the slave attaches it.
TEST_F(PtyLineTest, AnOpenedPortAwaitsTheTerminalProgramInTheWaits) {
    PtyLine line(clock, {.telnet = true});
    std::string error;
    ASSERT_TRUE(line.open(link, error)) << error;
    const line_test::Polled polled(waiter, line);
    line.set_dtr(true);
    EXPECT_TRUE(line.awaiting_caller());
    EXPECT_EQ(line.caller_address(), "pty " + link) << "where the sysop's screen says it waits";
    EXPECT_FALSE(line.carrier());
    std::thread terminal_program([this] {
        poll(nullptr, 0, 100);  // the wait is blocking, most likely
        open_terminal_program();
    });
    waiter.wait(5000);
    terminal_program.join();
    ASSERT_GE(program, 0);
    EXPECT_FALSE(line.awaiting_caller());
    EXPECT_TRUE(line.carrier());
    // The caller connected: the telnet offer goes first.
    waiter.wait(0);
    EXPECT_EQ(take(program, line_test::telnet_offer.size()), line_test::telnet_offer);
    line.finish();
}

// The last screen reaches the program before the pseudo-terminal goes, which the program
// sees as the end.
TEST_F(PtyLineTest, FinishLetsTheLastOutputBeReadThenRemovesTheLink) {
    PtyLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(link, error)) << error;
    open_terminal_program();
    line.set_dtr(true);
    ASSERT_TRUE(line.carrier());
    const std::string last_screen = line_test::pattern(3000);
    ASSERT_EQ(line.write(reinterpret_cast<const uint8_t*>(last_screen.data()), last_screen.size()), last_screen.size());
    std::string received;
    bool ended = false;
    std::thread terminal_program([&] {
        poll(nullptr, 0, 50);  // behind, most likely, when the line finishes
        received = take(program, last_screen.size());
        char byte;
        const ssize_t n = ::read(program, &byte, 1);
        ended = n == 0 || (n < 0 && errno == EIO);
    });
    line.finish();
    terminal_program.join();
    EXPECT_FALSE(line.carrier());
    EXPECT_FALSE(link_exists());
    EXPECT_TRUE(received == last_screen) << received.size();
    EXPECT_TRUE(ended);
}

TEST_F(PtyLineTest, FinishGivesUpOnAProgramThatNeverReads) {
    PtyLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(link, error)) << error;
    open_terminal_program();
    line.set_dtr(true);
    const line_test::Polled polled(waiter, line);
    const std::string chunk = line_test::pattern(1024);
    while (line.write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()) == chunk.size()) waiter.wait(0);
    clock.run_out();
    line.finish();  // returns although the output never left
    EXPECT_FALSE(line.carrier());
    EXPECT_FALSE(link_exists());
}

TEST_F(PtyLineTest, StaleLinkIsReplacedAnythingElseRefused) {
    ASSERT_EQ(symlink("/dev/pts/nonexistent", link.c_str()), 0);
    {
        PtyLine line{clock, line_test::untranslated};
        std::string error;
        ASSERT_TRUE(line.open(link, error)) << error;
        char target[256] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), line.slave_path());
        line.finish();
    }
    std::ofstream(link) << "the sysop's notes\n";
    PtyLine line{clock, line_test::untranslated};
    std::string error;
    EXPECT_FALSE(line.open(link, error));
    EXPECT_EQ(error, "cannot link the pseudo-terminal at " + link + ": it exists and is not a symbolic link");
    line.set_dtr(true);  // nothing to wait for
    EXPECT_FALSE(line.carrier());
    line.finish();
    std::ifstream kept(link);
    std::string first;
    std::getline(kept, first);
    EXPECT_EQ(first, "the sysop's notes");
}

// The BBS hangs up before any terminal program came: the port's opening does not wait on.
TEST_F(PtyLineTest, HangupSignalEndsTheWaitForTheProgram) {
    PtyLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(link, error)) << error;
    posix::HangupSignals signals(waiter);
    ASSERT_TRUE(signals.installed());
    line.hear_hangups(signals);
    signals.for_caller();  // as the opening of the port makes it, before it waits
    raise(SIGHUP);
    line.set_dtr(true);
    EXPECT_FALSE(line.awaiting_caller());
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
}

// The BBS hangs up while the line awaits its terminal program: the wait that sees the
// signal ends the answering, with nobody connected.
TEST_F(PtyLineTest, HangupSignalWhileAwaitingEndsTheAnswering) {
    PtyLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(link, error)) << error;
    posix::HangupSignals signals(waiter);
    ASSERT_TRUE(signals.installed());
    line.hear_hangups(signals);
    const line_test::Polled polled(waiter, line);
    line.set_dtr(true);
    ASSERT_TRUE(line.awaiting_caller());
    raise(SIGHUP);
    EXPECT_FALSE(line.awaiting_caller());
    waiter.wait(5000);
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.wait_fd(), -1);
}

}  // namespace
