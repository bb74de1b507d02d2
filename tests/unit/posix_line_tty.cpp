// tty:DEVICE — a serial device; a pty slave stands in for it, the test holding the master.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <fstream>
#include <string>

#include "posix/clock/poll_waiter.h"
#include "posix/clock/system_clock.h"
#include "posix/line/tty_line.h"
#include "posix_line_helpers.h"

namespace {

using line_test::PtyPair;
using line_test::put;
using line_test::take;
using posix::TtyLine;

// The device's settings as the line left them; the master sees its slave's.
termios device_settings(const PtyPair& pty) {
    termios t{};
    tcgetattr(pty.master, &t);
    return t;
}

TEST(TtyLine, RawEightNOneAndSettingsBackAtFinish) {
    posix::SystemClock clock;
    PtyPair pty;
    ASSERT_FALSE(pty.slave_path.empty());
    const termios before = device_settings(pty);
    TtyLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(pty.slave_path, error)) << error;
    const termios raw = device_settings(pty);
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(raw.c_cflag & CREAD);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    line.finish();
    EXPECT_TRUE(line_test::same_settings(device_settings(pty), before));
}

// The device runs at the highest standard rate not above what the driver programs.
TEST(TtyLine, SpeedIsTheStandardRateAtOrBelowTheDriversOne) {
    posix::SystemClock clock;
    const struct {
        uint32_t programmed, chosen;
        speed_t code;
    } cases[] = {
        {38400, 38400, B38400}, {115200, 115200, B115200}, {2400, 2400, B2400},  {300, 300, B300},
        {57600, 57600, B57600}, {56000, 38400, B38400},    {14400, 9600, B9600}, {110, 300, B300},
        {19201, 19200, B19200}, {1200, 1200, B1200},
    };
    PtyPair pty;
    TtyLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(pty.slave_path, error)) << error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programmed);
        line.set_speed(c.programmed);
        EXPECT_EQ(line.speed(), c.chosen);
        const termios now = device_settings(pty);
        EXPECT_EQ(cfgetospeed(&now), c.code);
        EXPECT_EQ(cfgetispeed(&now), c.code);
    }
    line.finish();
}

// A pty has no modem lines: carrier while it is open, always ready, DTR changes nothing.
TEST(TtyLine, DeviceWithoutModemLinesIsConnectedWhileOpen) {
    posix::SystemClock clock;
    posix::PollWaiter waiter;
    PtyPair pty;
    TtyLine line{clock, line_test::untranslated};
    std::string error;
    ASSERT_TRUE(line.open(pty.slave_path, error)) << error;
    const line_test::Polled polled(waiter, line);
    EXPECT_TRUE(line.carrier());
    EXPECT_TRUE(line.clear_to_send());
    line.set_dtr(false);
    EXPECT_TRUE(line.carrier());
    line.set_dtr(true);
    EXPECT_TRUE(line.carrier());

    const std::string typed = line_test::text({'a', '\r', 0x7F, 0x11, 0x13, 0xFF});  // XON and XOFF pass too
    put(pty.master, typed);
    EXPECT_EQ(line_test::receive(waiter, line, typed.size()), typed);
    const std::string sent = line_test::text({'b', '\n', 0x11, 0xFF});
    line_test::send(waiter, line, sent);
    EXPECT_EQ(take(pty.master, sent.size()), sent);

    // The far end goes away: EIO and POLLHUP on the device are a hang-up.
    pty.close_master();
    waiter.wait(line_test::patient_ms);
    EXPECT_FALSE(line.carrier());
    EXPECT_FALSE(line.clear_to_send());
    EXPECT_EQ(line.wait_fd(), -1);
    line.finish();
}

TEST(TtyLine, RefusesWhatIsNoSerialDevice) {
    posix::SystemClock clock;
    char file_template[] = "/tmp/kavro-tty-XXXXXX";
    const int file = mkstemp(file_template);
    ASSERT_GE(file, 0);
    ::close(file);
    const struct {
        std::string path, error;
    } cases[] = {
        {"/nonexistent/ttyS0", "cannot open serial device /nonexistent/ttyS0: No such file or directory"},
        {file_template, std::string("cannot open serial device ") + file_template + ": it is not a terminal"},
    };
    for (const auto& c : cases) {
        TtyLine line{clock, line_test::untranslated};
        std::string error;
        EXPECT_FALSE(line.open(c.path, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(line.carrier());
        EXPECT_EQ(line.wait_fd(), -1);
    }
    ::unlink(file_template);
}

}  // namespace
