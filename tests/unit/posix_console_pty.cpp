// KAVRO_CONSOLE=pty:LINK — the sysop's screen on a new pseudo-terminal; the test plays the
// terminal programs that attach to it and leave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "posix/clock/poll_waiter.h"
#include "posix/console/pty_console.h"
#include "tests/support/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using pc::backend::ScreenView;

// A wait that would block for this long has failed to see its input.
constexpr uint32_t patient_ms = 5000;

class PtyConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
        std::string error;
        ASSERT_TRUE(console.open(link(), "xterm-256color", false, error)) << error;
        waiter.add(console);
    }
    void TearDown() override {
        if (program >= 0) ::close(program);
        waiter.remove(console);
        console.close();
    }

    std::string link() const { return (dir.path() / "sysop").string(); }

    // A terminal program opens the link, and the console's wait sees it come.
    void attach() {
        program = ::open(link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(program, 0) << std::strerror(errno);
        waiter.wait(patient_ms);
        ASSERT_TRUE(console.attached());
    }
    void detach() {
        ::close(program);
        program = -1;
        waiter.wait(patient_ms);
        ASSERT_FALSE(console.attached());
    }

    void put(int col, int row, const std::string& text, uint8_t attribute = 0x07) {
        for (size_t i = 0; i < text.size(); ++i) {
            cells[(row * 80 + col + static_cast<int>(i)) * 2] = static_cast<uint8_t>(text[i]);
            cells[(row * 80 + col + static_cast<int>(i)) * 2 + 1] = attribute;
        }
    }

    ScreenView view() const {
        ScreenView v;
        v.cells = cells.data();
        return v;
    }

    // Everything the terminal program has been sent so far. The console writes before
    // present() returns, so a quiet spell means the output is complete.
    std::string received() {
        std::string out;
        pollfd p{program, POLLIN, 0};
        while (poll(&p, 1, 200) == 1 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = read(program, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

    // Whether a wait now would return at once for the console.
    bool would_wake_a_wait() const {
        if (console.wake_within_ms() == 0) return true;
        if (console.wait_fd() < 0) return false;
        pollfd p{console.wait_fd(), console.wait_events(), 0};
        return poll(&p, 1, 0) == 1;
    }

    test::TempDirectory dir;
    std::array<uint8_t, 80 * 25 * 2> cells{};
    posix::PtyConsole console;
    posix::PollWaiter waiter;
    int program = -1;
};

TEST_F(PtyConsoleTest, TheLinkNamesTheSlaveOfAnEightyByTwentyFivePty) {
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link())));
    EXPECT_EQ(fs::read_symlink(link()).string(), console.slave_path());
    attach();
    winsize size{};
    ASSERT_EQ(ioctl(program, TIOCGWINSZ, &size), 0);
    EXPECT_EQ(size.ws_row, 25);
    EXPECT_EQ(size.ws_col, 80);
    ::close(program);
    program = -1;
    console.close();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link())));
}

// With nobody attached the console draws nothing and gives the waits nothing to wake for:
// the master, which then reads as hung up, is not polled.
TEST_F(PtyConsoleTest, NobodyAttachedDrawsNothingAndWakesNoWait) {
    EXPECT_FALSE(console.attached());
    EXPECT_FALSE(would_wake_a_wait());
    put(0, 0, "EARLY");
    console.present(view());
    EXPECT_FALSE(would_wake_a_wait());
    attach();
    EXPECT_EQ(received().find("EARLY"), std::string::npos) << "drawn before anyone was there";
    console.present(view());
    EXPECT_NE(received().find("EARLY"), std::string::npos);
    // Leaving puts it back as it was.
    detach();
    EXPECT_FALSE(would_wake_a_wait());
    console.present(view());
    EXPECT_FALSE(would_wake_a_wait());
}

// Each attach draws the whole current screen at once, first row to status row, also what
// changed while nobody was there.
TEST_F(PtyConsoleTest, EveryAttachDrawsTheWholeScreen) {
    put(0, 0, "FIRST-ROW");
    put(20, 24, "STATUS-ROW", 0x1F);
    for (int visit = 0; visit < 3; ++visit) {
        attach();
        console.present(view());
        const std::string out = received();
        EXPECT_NE(out.find("FIRST-ROW"), std::string::npos) << visit;
        EXPECT_NE(out.find("STATUS-ROW"), std::string::npos) << visit;
        if (visit > 0) {
            EXPECT_NE(out.find("AWAY-" + std::to_string(visit)), std::string::npos) << visit;
        }
        // Live while attached: only what changes goes out.
        put(40, 12 + visit, "LIVE");
        console.present(view());
        const std::string change = received();
        EXPECT_NE(change.find("LIVE"), std::string::npos) << visit;
        EXPECT_EQ(change.find("FIRST-ROW"), std::string::npos) << visit;
        detach();
        put(0, 5, "AWAY-" + std::to_string(visit + 1));
        console.present(view());
    }
}

TEST_F(PtyConsoleTest, KeysTypedThereAreTheSysopsKeys) {
    attach();
    console.present(view());
    received();
    // F1, F2, F7, F8, F10, then a letter and Enter.
    const std::string typed = "\x1bOP\x1bOQ\x1b[18~\x1b[19~\x1b[21~y\r";
    ASSERT_EQ(write(program, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::vector<uint16_t> keys;
    for (int waits = 0; waits < 10 && keys.size() < 7; ++waits) {
        waiter.wait(patient_ms);
        uint16_t word = 0;
        while (console.next_key(word)) keys.push_back(word);
    }
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x3B00, 0x3C00, 0x4100, 0x4200, 0x4400, 0x1579, 0x1C0D}));
}

// Keys sent just before the program left still count.
TEST_F(PtyConsoleTest, KeysSentBeforeLeavingAreRead) {
    attach();
    ASSERT_EQ(write(program, "\x1b[21~", 5), 5);
    detach();
    uint16_t word = 0;
    ASSERT_TRUE(console.next_key(word));
    EXPECT_EQ(word, 0x4400);
}

// A program that stops reading never holds the door up: what the pty does not take is
// dropped, and once it takes more again the whole screen is drawn anew.
TEST_F(PtyConsoleTest, AStalledReaderCostsOutputNeverAWait) {
    attach();
    console.present(view());
    received();
    // Every cell changes on each present: far more than the pty holds.
    for (int round = 0; round < 200; ++round) {
        for (int row = 0; row < 25; ++row)
            put(0, row, std::string(80, static_cast<char>('A' + (round + row) % 26)),
                static_cast<uint8_t>(round % 128));
        console.present(view());
    }
    put(30, 10, "LATEST");
    console.present(view());
    EXPECT_EQ(console.wait_events() & POLLOUT, POLLOUT) << "the console has not seen the pty fill";
    received();  // the program reads again; the next wait sees the room
    waiter.wait(patient_ms);
    EXPECT_EQ(console.wait_events() & POLLOUT, 0);
    console.present(view());
    const std::string out = received();
    EXPECT_NE(out.find("LATEST"), std::string::npos);
    // The whole screen, not only the change: the last round's first row is there too.
    EXPECT_NE(out.find(std::string(80, static_cast<char>('A' + 199 % 26))), std::string::npos);
    EXPECT_NE(out.find("\x1b[H\x1b[2J"), std::string::npos) << "no clear before the redraw";
}

// A terminal program that sets its line raw with TCSAFLUSH after it opened it throws away
// what it had not read yet: the next present draws the whole screen again, and only then.
TEST_F(PtyConsoleTest, WhatTheProgramFlushedUnreadIsDrawnAgain) {
    put(0, 0, "FIRST-ROW");
    put(20, 24, "STATUS-ROW", 0x1F);
    attach();
    console.present(view());
    pollfd drawn{program, POLLIN, 0};
    ASSERT_EQ(poll(&drawn, 1, patient_ms), 1);
    termios settings{};
    ASSERT_EQ(tcgetattr(program, &settings), 0);
    cfmakeraw(&settings);
    ASSERT_EQ(tcsetattr(program, TCSAFLUSH, &settings), 0);
    received();  // what reached the line after the flush, if anything did
    waiter.wait(patient_ms);
    console.present(view());
    const std::string out = received();
    EXPECT_NE(out.find("FIRST-ROW"), std::string::npos);
    EXPECT_NE(out.find("STATUS-ROW"), std::string::npos);
    waiter.wait(0);
    console.present(view());
    EXPECT_EQ(received(), "") << "drawn again without a flush";
}

TEST_F(PtyConsoleTest, AnotherProgramArrivingWhileOneIsThereGetsTheWholeScreen) {
    put(0, 0, "FIRST-ROW");
    attach();
    console.present(view());
    received();
    const int second = ::open(link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(second, 0);
    ::close(program);
    program = second;
    waiter.wait(0);
    ASSERT_TRUE(console.attached());
    console.present(view());
    EXPECT_NE(received().find("FIRST-ROW"), std::string::npos);
}

// Programs that come and go on one console leave another console's screen (the BBS's
// terminal in a local call) drawing and taking keys as before.
TEST_F(PtyConsoleTest, ProgramsLeavingDoNotTakeAnotherConsolesScreen) {
    posix::PtyConsole other;
    std::string error;
    const std::string other_link = (dir.path() / "other").string();
    ASSERT_TRUE(other.open(other_link, "xterm-256color", false, error)) << error;
    waiter.add(other);
    attach();
    console.present(view());
    received();
    for (int visit = 0; visit < 2; ++visit) {
        const int visitor = ::open(other_link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(visitor, 0);
        waiter.wait(patient_ms);
        ASSERT_TRUE(other.attached());
        other.present(view());
        ::close(visitor);
        waiter.wait(patient_ms);
        ASSERT_FALSE(other.attached());
    }
    put(40, 12, "STILL-DRAWN");
    console.present(view());
    EXPECT_NE(received().find("STILL-DRAWN"), std::string::npos);
    ASSERT_EQ(write(program, "\x1b[21~", 5), 5);
    waiter.wait(patient_ms);
    uint16_t word = 0;
    ASSERT_TRUE(console.next_key(word));
    EXPECT_EQ(word, 0x4400);
    waiter.remove(other);
}

TEST_F(PtyConsoleTest, RefusesWhatIsNotASymbolicLinkAtTheLink) {
    posix::PtyConsole other;
    dir.write("notes", "the sysop's notes");
    std::string error;
    const std::string at = (dir.path() / "notes").string();
    EXPECT_FALSE(other.open(at, "xterm-256color", false, error));
    EXPECT_EQ(error,
              "KAVRO_CONSOLE: cannot link the pseudo-terminal at " + at + ": it exists and is not a symbolic link");
    EXPECT_EQ(dir.read("notes"), "the sysop's notes");
    EXPECT_FALSE(other.open((dir.path() / "s2").string(), "no-such-terminal", false, error));
    EXPECT_EQ(error, "KAVRO_CONSOLE: the terminal database has no type \"no-such-terminal\"");
    EXPECT_FALSE(dir.exists("s2"));
}

}  // namespace
