/*
 * Exercises the pseudo-terminal device on real ptys: opening with and without a link, raw
 * settings, byte transfer, the state of the slave side, the watch for opens, refusals and closing.
 * A test opens the device into the fixture's pty, plays the terminal program through the fixture's
 * slave descriptor, and checks what the master, the link or the watch then reports. Every check on
 * the slave needs a successful open first, and the fixture closes whatever a test leaves open.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "posix/line/pty_device.h"
#include "tests/support/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using posix::PtyDevice;

// A read that finds nothing for this long has failed to see its bytes.
constexpr int patient_ms = 5000;

// Covers the bytes a cooked terminal would act on, such as 3, 10, 13, 17, 19 and 127. The counter
// is an int because an unsigned char wraps from 255 to 0 and would never end the loop.
std::string all_bytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Serves both ends: the master is non-blocking, so a full buffer shows as EAGAIN and is waited out
// with poll. The assertions return from this helper only; the calling test runs on and then misses
// its bytes.
void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ASSERT_EQ(poll(&p, 1, patient_ms), 1);
            continue;
        }
        ASSERT_GT(n, 0) << std::strerror(errno);
        done += static_cast<size_t>(n);
    }
}

// Reads until `count` bytes have come, or nothing more comes.
std::string read_count(int fd, size_t count) {
    std::string got;
    while (got.size() < count) {
        pollfd p{fd, POLLIN, 0};
        // A hang-up without data sets POLLHUP but not POLLIN and ends the loop; data still queued
        // at a hang-up sets both and is read first.
        if (poll(&p, 1, patient_ms) != 1 || (p.revents & POLLIN) == 0) break;
        char buffer[512];
        // Never asks for more than is missing, so bytes beyond count stay queued for the next
        // read.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

class PtyDeviceTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (slave >= 0) ::close(slave);
        // Runs after a failed assertion too, and after tests that closed the device themselves, so
        // it relies on close_pty doing nothing to a closed device.
        posix::close_pty(pty);
    }
    std::string link() const { return (dir.path() / "modem").string(); }
    void open_slave(const std::string& path) {
        // O_NOCTTY keeps the slave from becoming the test process's controlling terminal, where
        // closing the pty could raise SIGHUP.
        slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0) << path << ": " << std::strerror(errno);
    }
    void close_slave() {
        ::close(slave);
        // Keeps TearDown from closing the same number again, which could by then belong to another
        // descriptor.
        slave = -1;
    }

    test::TempDirectory dir;
    PtyDevice pty;
    std::string error;
    int slave = -1;
};

TEST_F(PtyDeviceTest, OpensANewPtyWithItsSlaveLinked) {
    ASSERT_TRUE(posix::open_pty(pty, link(), error)) << error;
    ASSERT_GE(pty.master_fd, 0);
    EXPECT_EQ(pty.slave_path.rfind("/dev/pts/", 0), 0u) << pty.slave_path;
    EXPECT_EQ(pty.link_path, link());
    // symlink_status looks at the link itself; plain status would follow it and report the
    // terminal device.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link())));
    EXPECT_EQ(fs::read_symlink(link()).string(), pty.slave_path);
    // Two separate sets of flags: F_GETFL reads those of the open file, F_GETFD those of the
    // descriptor.
    EXPECT_NE(fcntl(pty.master_fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(pty.master_fd, F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(PtyDeviceTest, WithoutALinkOnlyTheSlavePathNamesIt) {
    ASSERT_TRUE(posix::open_pty(pty, "", error)) << error;
    EXPECT_TRUE(pty.link_path.empty());
    EXPECT_EQ(dir.listing(), "");
    open_slave(pty.slave_path);
    EXPECT_TRUE(posix::pty_slave_open(pty));
}

TEST_F(PtyDeviceTest, TheSlaveIsRawWhenTheTerminalProgramOpensIt) {
    ASSERT_TRUE(posix::open_pty(pty, link(), error)) << error;
    open_slave(link());
    // The test only reads the settings, so raw mode has to be in place before the program's open.
    termios settings{};
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_EQ(settings.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | BRKINT | PARMRK), 0u);
    // CSIZE masks the whole character-size field, so equality with CS8 proves eight data bits and,
    // with PARENB in the mask, no parity.
    EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
}

TEST_F(PtyDeviceTest, EveryByteValuePassesUnchangedBothWaysAndNothingEchoes) {
    ASSERT_TRUE(posix::open_pty(pty, link(), error)) << error;
    open_slave(link());
    const std::string bytes = all_bytes();

    write_all(pty.master_fd, bytes);
    EXPECT_EQ(read_count(slave, bytes.size()), bytes);
    // An echo of what the slave took would reach the master before the marker.
    write_all(slave, "!");
    EXPECT_EQ(read_count(pty.master_fd, 1), "!");

    write_all(slave, bytes);
    EXPECT_EQ(read_count(pty.master_fd, bytes.size()), bytes);
}

TEST_F(PtyDeviceTest, TellsWhetherATerminalProgramHoldsTheSlave) {
    ASSERT_TRUE(posix::open_pty(pty, link(), error)) << error;
    EXPECT_FALSE(posix::pty_slave_open(pty));
    EXPECT_EQ(posix::pty_wait_fd(pty), -1);
    // The program comes and goes, and comes again: each time the master tells.
    for (int visit = 0; visit < 2; ++visit) {
        open_slave(link());
        EXPECT_TRUE(posix::pty_slave_open(pty)) << visit;
        EXPECT_EQ(posix::pty_wait_fd(pty), pty.master_fd) << visit;
        write_all(slave, "x");
        close_slave();
        EXPECT_FALSE(posix::pty_slave_open(pty)) << visit;
        // poll skips a negative descriptor. A master whose slave has closed would report POLLHUP
        // at once, and a wait on it would return again and again.
        EXPECT_EQ(posix::pty_wait_fd(pty), -1) << visit;
        // What the program sent before it left is still there to read; then the master
        // reads as hung up.
        char byte = 0;
        EXPECT_EQ(::read(pty.master_fd, &byte, 1), 1) << visit;
        EXPECT_EQ(byte, 'x');
        // Cleared so that the EIO below can only come from the second read.
        errno = 0;
        EXPECT_EQ(::read(pty.master_fd, &byte, 1), -1) << visit;
        EXPECT_EQ(errno, EIO) << visit;
    }
}

// The watch is quiet until a program opens the slave, and quiet again once its news is taken;
// a program that opened and closed again between two looks still counts.
TEST_F(PtyDeviceTest, TheOpenWatchTellsEachOpenOfTheSlave) {
    ASSERT_TRUE(posix::open_pty(pty, link(), error)) << error;
    posix::watch_pty_opens(pty);
    ASSERT_GE(pty.open_watch, 0);
    const int watch = pty.open_watch;
    // A second call while the watch is running keeps the same descriptor, neither leaking the
    // first nor losing its news.
    posix::watch_pty_opens(pty);
    EXPECT_EQ(pty.open_watch, watch);
    pollfd p{pty.open_watch, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
    EXPECT_FALSE(posix::take_pty_opens(pty));
    // With true the slave is still open when the watch is polled; with false it has already closed
    // again, so the news must come from the open itself and not from the slave's present state.
    for (const bool stays : {true, false}) {
        open_slave(link());
        if (!stays) close_slave();
        EXPECT_EQ(poll(&p, 1, patient_ms), 1) << stays;
        EXPECT_TRUE(posix::take_pty_opens(pty)) << stays;
        EXPECT_EQ(poll(&p, 1, 0), 0) << stays;
        EXPECT_FALSE(posix::take_pty_opens(pty)) << stays;
        if (stays) close_slave();
    }
    posix::stop_watching_pty_opens(pty);
    EXPECT_EQ(pty.open_watch, -1);
    // The number was saved because open_watch is already -1 here; F_GETFD fails on a number that
    // is no longer open.
    EXPECT_EQ(fcntl(watch, F_GETFD), -1);  // closed
    EXPECT_FALSE(posix::take_pty_opens(pty));
}

TEST_F(PtyDeviceTest, CloseEndsTheOpenWatch) {
    ASSERT_TRUE(posix::open_pty(pty, link(), error)) << error;
    posix::watch_pty_opens(pty);
    const int watch = pty.open_watch;
    ASSERT_GE(watch, 0);
    posix::close_pty(pty);
    EXPECT_EQ(pty.open_watch, -1);
    EXPECT_EQ(fcntl(watch, F_GETFD), -1);
}

TEST_F(PtyDeviceTest, TheSlaveStaysRawForTheNextTerminalProgram) {
    ASSERT_TRUE(posix::open_pty(pty, link(), error)) << error;
    open_slave(link());
    // No slave descriptor of the test is left now, so the settings must outlast the gap between
    // two programs.
    close_slave();
    open_slave(link());
    termios settings{};
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
}

TEST_F(PtyDeviceTest, ReplacesASymbolicLinkLeftByAnEarlierRun) {
    dir.write("kept.txt", "not ours");
    // The first target does not exist, the second is a real file: the link must be replaced in
    // both cases, and the file behind it left untouched.
    for (const std::string& target : {std::string("/dev/pts/nonexistent"), (dir.path() / "kept.txt").string()}) {
        std::error_code ignored;
        fs::remove(link(), ignored);
        fs::create_symlink(target, link());
        ASSERT_TRUE(posix::open_pty(pty, link(), error)) << target << ": " << error;
        EXPECT_EQ(fs::read_symlink(link()).string(), pty.slave_path) << target;
        // Closed inside the loop so that the second round opens from a closed device.
        posix::close_pty(pty);
    }
    EXPECT_EQ(dir.read("kept.txt"), "not ours");
}

TEST_F(PtyDeviceTest, RefusesToReplaceAnythingButASymbolicLink) {
    const std::string notes = "the sysop's notes";
    for (const bool directory : {false, true}) {
        std::error_code ignored;
        // The second round has to clear the plain file left by the first before it can make a
        // directory there.
        fs::remove_all(link(), ignored);
        if (directory) {
            fs::create_directory(link());
            dir.write("modem/inside", notes);
        } else {
            dir.write("modem", notes);
        }
        EXPECT_FALSE(posix::open_pty(pty, link(), error)) << directory;
        EXPECT_EQ(error, "cannot link the pseudo-terminal at " + link() + ": it exists and is not a symbolic link")
            << directory;
        // A refusal leaves no master behind, so the same device can go straight into the next
        // round.
        EXPECT_EQ(pty.master_fd, -1) << directory;
        EXPECT_EQ(fs::is_directory(fs::symlink_status(link())), directory);
        EXPECT_EQ(dir.read(directory ? "modem/inside" : "modem"), notes) << directory;
    }
}

TEST_F(PtyDeviceTest, ALinkThatCannotBeMadeIsRefusedWithTheReason) {
    const std::string account = getpwuid(geteuid())->pw_name;
    const std::string base = dir.path().string();
    // Builds the expected message, which names the immediate parent: for kavro/consoles/node2 that
    // is kavro/consoles, even though kavro is missing as well.
    const auto missing = [&](const std::string& link, const std::string& directory) {
        return "cannot link the pseudo-terminal at " + link + ": no directory " + directory + "; create it for " +
               account + ", the account the door runs as (install -d -o " + account + " -m 750 " + directory + ")";
    };
    dir.write("notes", "the sysop's notes");
    const struct {
        std::string link, error;
    } cases[] = {
        {base + "/consoles/node2", missing(base + "/consoles/node2", base + "/consoles")},
        {base + "/kavro/consoles/node2", missing(base + "/kavro/consoles/node2", base + "/kavro/consoles")},
        {"consoles/node2", missing("consoles/node2", "consoles")},
        // Not missing: a file stands where the path needs a directory.
        {base + "/notes/node2",
         "cannot link the pseudo-terminal at " + base + "/notes/node2: " + std::strerror(ENOTDIR)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(posix::open_pty(pty, c.link, error)) << c.link;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(pty.master_fd, -1) << c.link;
        // The refusal only advises creating the directory; nothing new may appear beside the notes
        // file.
        EXPECT_EQ(dir.listing(), "notes") << c.link;
    }
}

TEST_F(PtyDeviceTest, CloseRemovesOurLinkAndThePty) {
    ASSERT_TRUE(posix::open_pty(pty, link(), error)) << error;
    // A slave kept open across the close sees the pty hung up. (Opening the slave's path
    // afterwards would prove nothing: another process may get the same number at once.)
    const int kept = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(kept, 0);
    posix::close_pty(pty);
    EXPECT_FALSE(dir.exists("modem"));
    EXPECT_EQ(pty.master_fd, -1);
    EXPECT_TRUE(pty.slave_path.empty());
    EXPECT_TRUE(pty.link_path.empty());
    pollfd hung_up{kept, POLLIN, 0};
    EXPECT_EQ(::poll(&hung_up, 1, 0), 1);
    // POLLHUP is reported although only POLLIN was asked for.
    EXPECT_TRUE(hung_up.revents & POLLHUP);
    ::close(kept);
    posix::close_pty(pty);  // a closed device: nothing happens
    EXPECT_FALSE(posix::pty_slave_open(pty));
}

TEST_F(PtyDeviceTest, CloseLeavesALinkSomeoneElseHasRepointed) {
    ASSERT_TRUE(posix::open_pty(pty, link(), error)) << error;
    // The path stays the one open_pty linked and only the target changes, so the path alone cannot
    // tell whose link it is.
    fs::remove(link());
    fs::create_symlink("/dev/null", link());
    posix::close_pty(pty);
    // Asserted first because read_symlink throws when there is no link to read.
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link())));
    EXPECT_EQ(fs::read_symlink(link()).string(), "/dev/null");
}

}  // namespace
