/*
 * Opens, retunes and closes a terminal through the serial functions and compares its kernel
 * settings before, during and after. SetUp first gives the terminal unsuitable settings and
 * records them in `original`, the state that closing must bring back. Checks go through
 * `observer`, which works because the settings and the exclusive flag belong to the terminal and
 * are shared by its descriptors. Speed and DTR calls need an open device; on a closed one they
 * report failure through their return values.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "posix/line/serial_device.h"
#include "tests/support/temp_directory.h"

namespace {

using posix::SerialDevice;

// The limit in milliseconds for bytes to reach the far side; a passing run does not wait it out.
constexpr int patient_ms = 5000;

// A pty slave stands in for the serial device: it has termios but no modem lines. The
// test holds the master and its own descriptor of the slave, through which it sees what
// the device was set to.
class SerialDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        // The slave cannot be opened until this unlock, so it has to come before the open below.
        ASSERT_EQ(unlockpt(master), 0);
        char name[128];
        // Returns 0 on success and an error number otherwise, for instance when the name does not
        // fit in the buffer.
        ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
        path = name;
        // Opened before the device under test, since exclusive mode makes later opens fail with
        // EBUSY for an ordinary user. Staying open, it also keeps the slave alive after the device
        // closes, so the restored settings can be read.
        observer = ::open(name, O_RDWR | O_NOCTTY);
        ASSERT_GE(observer, 0);
        // Settings a door must not keep: a cooked line at 1200 bps, 7E2, modem control,
        // hardware flow control, hang-up on close.
        termios cooked{};
        ASSERT_EQ(tcgetattr(observer, &cooked), 0);
        cooked.c_iflag |= ICRNL | IXON | IXOFF;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
        // CSIZE is a field of several bits and must be emptied before CS7 is put in: on Linux CS8
        // contains the bits of CS7, so adding CS7 to it would change nothing. Clearing CLOCAL
        // turns modem control on.
        cooked.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CLOCAL);
        cooked.c_cflag |= CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
        cfsetispeed(&cooked, B1200);
        cfsetospeed(&cooked, B1200);
        ASSERT_EQ(tcsetattr(observer, TCSANOW, &cooked), 0);
        // tcsetattr succeeds if any of the requested changes could be made, and a driver may
        // adjust the rest. Reading back gives what the terminal really holds, which is the right
        // thing to compare with after a close.
        ASSERT_EQ(tcgetattr(observer, &original), 0);
    }
    void TearDown() override {
        // The device goes first, while the terminal it gives its settings back to is still held
        // open at both ends.
        posix::close_serial_device(device);
        ::close(observer);
        ::close(master);
    }
    termios current() const {
        termios settings{};
        // EXPECT and not ASSERT, which works only in functions that return void. On failure the
        // caller gets zeroed settings.
        EXPECT_EQ(tcgetattr(observer, &settings), 0);
        return settings;
    }
    int exclusive() const {
        // A failed ioctl leaves -1, which matches neither the 1 nor the 0 that the tests look for.
        int on = -1;
        EXPECT_EQ(ioctl(observer, TIOCGEXCL, &on), 0);
        return on;
    }

    int master = -1;
    int observer = -1;
    std::string path;
    termios original{};
    SerialDevice device;
    std::string error;
};

TEST_F(SerialDeviceTest, OpensTheDeviceExclusiveAndNonBlocking) {
    ASSERT_TRUE(posix::open_serial_device(device, path, error)) << error;
    ASSERT_GE(device.fd, 0);
    EXPECT_EQ(device.path, path);
    EXPECT_NE(fcntl(device.fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(device.fd, F_GETFD) & FD_CLOEXEC, 0);
    // Asked through the other descriptor, which shows that the flag is on the terminal itself.
    EXPECT_EQ(exclusive(), 1);
    // Not its controlling terminal: a hang-up there must not signal the door.
    EXPECT_NE(tcgetsid(device.fd), getsid(0));
}

TEST_F(SerialDeviceTest, SetsTheDeviceRaw8N1WithoutFlowControlOrHangUpOnClose) {
    ASSERT_TRUE(posix::open_serial_device(device, path, error)) << error;
    const termios raw = current();
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    // CREAD lets bytes in at all; CLOCAL keeps the terminal usable without a carrier.
    EXPECT_EQ(raw.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(raw.c_cflag & (CRTSCTS | HUPCL), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    // With VMIN 1 and VTIME 0 a read is satisfied by a single byte and no timer runs, so input is
    // not held back to gather more.
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    // The speed waits for the driver.
    EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B1200));
}

TEST_F(SerialDeviceTest, EveryByteValueReachesTheFarSideUnchanged) {
    ASSERT_TRUE(posix::open_serial_device(device, path, error)) << error;
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    // The descriptor does not block, so a full buffer would show as a short count; 256 bytes fit
    // in the pty's buffer and must go in one write.
    ASSERT_EQ(::write(device.fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::string got;
    while (got.size() < bytes.size()) {
        pollfd p{master, POLLIN, 0};
        // The master does block, so the read below waits for this poll; a timeout ends the test
        // here.
        ASSERT_EQ(poll(&p, 1, patient_ms), 1);
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, bytes);
}

TEST_F(SerialDeviceTest, SpeedIsTheHighestStandardRateNotAboveTheRequest) {
    // What is asked for, the rate in bps that must be reported, and the termios constant that must
    // be set.
    struct Case {
        uint32_t requested;
        uint32_t rate;
        speed_t code;
    };
    // Values just below a step show the rounding down: 2399 gives 1800 while 2400 gives 2400, and
    // 14400 falls to 9600. Below the table the lowest rate holds, so 0 gives 300 and not B0, which
    // means hang up in termios. Above it the highest holds, so UINT32_MAX gives 4000000.
    const Case cases[] = {
        {0, 300, B300},
        {299, 300, B300},
        {300, 300, B300},
        {599, 300, B300},
        {600, 600, B600},
        {1200, 1200, B1200},
        {2399, 1800, B1800},
        {2400, 2400, B2400},
        {4800, 4800, B4800},
        {9600, 9600, B9600},
        {14400, 9600, B9600},
        {19200, 19200, B19200},
        {28800, 19200, B19200},
        {38400, 38400, B38400},
        {57600, 57600, B57600},
        {76800, 57600, B57600},
        {115200, 115200, B115200},
        {230399, 115200, B115200},
        {230400, 230400, B230400},
        {460800, 460800, B460800},
        {921600, 921600, B921600},
        {4000000, 4000000, B4000000},
        {UINT32_MAX, 4000000, B4000000},
    };
    ASSERT_TRUE(posix::open_serial_device(device, path, error)) << error;
    // The device stays open across the cases, so each speed is set over the one before it.
    for (const Case& c : cases) {
        // The lookup needs no device; the setter must report the same rate, so a caller can rely
        // on either.
        EXPECT_EQ(posix::standard_serial_rate(c.requested), c.rate) << c.requested;
        EXPECT_EQ(posix::set_serial_speed(device, c.requested), c.rate) << c.requested;
        const termios set = current();
        EXPECT_EQ(cfgetospeed(&set), c.code) << c.requested;
        // Input and output speeds are separate termios settings, and both have to follow the
        // request.
        EXPECT_EQ(cfgetispeed(&set), c.code) << c.requested;
        // Only the speed changes.
        EXPECT_EQ(set.c_cflag & (CSIZE | PARENB | CSTOPB | CREAD | CLOCAL | CRTSCTS | HUPCL),
                  static_cast<tcflag_t>(CS8 | CREAD | CLOCAL))
            << c.requested;
        EXPECT_EQ(set.c_lflag & (ECHO | ICANON), 0u) << c.requested;
    }
}

TEST_F(SerialDeviceTest, ADeviceWithoutModemLinesSaysSo) {
    ASSERT_TRUE(posix::open_serial_device(device, path, error)) << error;
    EXPECT_FALSE(device.modem_lines_known);
    const posix::ModemLines lines = posix::read_modem_lines(device);
    // With `known` false, the states of the lines say nothing. A closed device differs: it answers
    // that the lines are known and off.
    EXPECT_FALSE(lines.known);
    EXPECT_FALSE(posix::set_serial_dtr(device, true));
    EXPECT_FALSE(posix::set_serial_dtr(device, false));
}

TEST_F(SerialDeviceTest, CloseRestoresTheOriginalSettingsAndReleasesTheDevice) {
    ASSERT_TRUE(posix::open_serial_device(device, path, error)) << error;
    // Changing the speed after the open shows that close goes back to the settings found at the
    // open, not just to those before the last change.
    ASSERT_EQ(posix::set_serial_speed(device, 38400), 38400u);
    posix::close_serial_device(device);
    EXPECT_EQ(device.fd, -1);
    const termios after = current();
    // Field by field, so that padding inside termios cannot make equal settings look different.
    EXPECT_EQ(after.c_iflag, original.c_iflag);
    EXPECT_EQ(after.c_oflag, original.c_oflag);
    EXPECT_EQ(after.c_cflag, original.c_cflag);
    EXPECT_EQ(after.c_lflag, original.c_lflag);
    EXPECT_EQ(std::memcmp(after.c_cc, original.c_cc, sizeof after.c_cc), 0);
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B1200));
    EXPECT_EQ(cfgetispeed(&after), static_cast<speed_t>(B1200));
    // The exclusive flag would outlast the closed descriptor, because `observer` keeps the
    // terminal open; close has to clear it explicitly.
    EXPECT_EQ(exclusive(), 0);
    posix::close_serial_device(device);  // a closed device: nothing happens
    EXPECT_EQ(current().c_cflag, original.c_cflag);
}

TEST_F(SerialDeviceTest, AClosedDeviceHasNoCarrierAndTakesNoSettings) {
    // The fixture's device has not been opened here. Its lines count as known with no carrier, so
    // a caller sees a lost connection instead of a device that cannot tell.
    const posix::ModemLines lines = posix::read_modem_lines(device);
    EXPECT_TRUE(lines.known);
    EXPECT_FALSE(lines.dcd);
    EXPECT_FALSE(lines.cts);
    // Zero cannot be mistaken for a speed, since the lowest rate that can be set is 300.
    EXPECT_EQ(posix::set_serial_speed(device, 9600), 0u);
    EXPECT_FALSE(posix::set_serial_dtr(device, true));
}

TEST(SerialDeviceOpen, RefusesWhatIsNotATerminalWithTheReason) {
    test::TempDirectory dir;
    dir.write("notes.txt", "not a modem");
    const std::string file = (dir.path() / "notes.txt").string();
    const std::string missing = (dir.path() / "ttyS9").string();
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {file, "cannot open serial device " + file + ": it is not a terminal"},
        {missing, "cannot open serial device " + missing + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        // A new device and error text for each case, so nothing left from the one before can
        // satisfy the checks.
        SerialDevice device;
        std::string error;
        EXPECT_FALSE(posix::open_serial_device(device, c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
        // A plain file can be opened even though it is no terminal, so the refusal must also leave
        // no descriptor in the device.
        EXPECT_EQ(device.fd, -1) << c.path;
    }
}

}  // namespace
