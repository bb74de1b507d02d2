#include "posix/line/serial_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace posix {
namespace {

struct Rate {
    uint32_t bits_per_second;
    speed_t code;
};

// Ascending. The rates above 115200 are the ones the platform defines.
constexpr Rate rates[] = {
    {300, B300},         {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600},       {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

const Rate& rate_at_most(uint32_t bits_per_second) {
    const Rate* chosen = &rates[0];
    for (const Rate& rate : rates)
        if (rate.bits_per_second <= bits_per_second) chosen = &rate;
    return *chosen;
}

std::string failure(const std::string& what, int error_number) { return what + ": " + std::strerror(error_number); }

// The drivers' view of the line: raw bytes, 8N1, and the modem lines left to them.
termios raw_settings(const termios& original) {
    termios settings = original;
    cfmakeraw(&settings);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

// A driver without modem lines (a pty slave, some USB adapters) refuses the request itself.
bool reports_modem_lines(int fd) {
    int status = 0;
    return ::ioctl(fd, TIOCMGET, &status) == 0 || (errno != ENOTTY && errno != EINVAL);
}

}  // namespace

bool open_serial_device(SerialDevice& device, const std::string& path, std::string& error) {
    close_serial_device(device);
    const std::string what = "cannot open serial device " + path;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = failure(what, errno);
        return false;
    }
    termios original{};
    if (tcgetattr(fd, &original) != 0) {
        error = errno == ENOTTY ? what + ": it is not a terminal" : failure(what, errno);
        ::close(fd);
        return false;
    }
    // No second program may open the line under the caller; one that already holds it
    // exclusively has made our open fail with EBUSY above.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        error = failure(what, errno);
        ::close(fd);
        return false;
    }
    const termios settings = raw_settings(original);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        error = failure(what, errno);
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    device.fd = fd;
    device.path = path;
    device.original = original;
    device.modem_lines_known = reports_modem_lines(fd);
    return true;
}

void close_serial_device(SerialDevice& device) {
    if (device.fd >= 0) {
        // Our settings, the speed above all, stay until the last byte has gone; the drain
        // cannot stall, since neither hardware nor software flow control is on.
        tcsetattr(device.fd, TCSADRAIN, &device.original);
        ::ioctl(device.fd, TIOCNXCL);
        ::close(device.fd);
    }
    device = SerialDevice{};
}

uint32_t standard_serial_rate(uint32_t bits_per_second) { return rate_at_most(bits_per_second).bits_per_second; }

uint32_t set_serial_speed(SerialDevice& device, uint32_t bits_per_second) {
    const Rate& rate = rate_at_most(bits_per_second);
    termios settings{};
    if (device.fd < 0 || tcgetattr(device.fd, &settings) != 0) return 0;
    if (cfsetispeed(&settings, rate.code) != 0 || cfsetospeed(&settings, rate.code) != 0) return 0;
    if (tcsetattr(device.fd, TCSANOW, &settings) != 0) return 0;
    // tcsetattr succeeds when any part of the change was made: the speed must be read back.
    termios applied{};
    if (tcgetattr(device.fd, &applied) != 0 || cfgetospeed(&applied) != rate.code) return 0;
    return rate.bits_per_second;
}

ModemLines read_modem_lines(const SerialDevice& device) {
    if (device.fd >= 0 && !device.modem_lines_known) return ModemLines{};
    int status = 0;
    if (device.fd < 0 || ::ioctl(device.fd, TIOCMGET, &status) != 0) return ModemLines{true, false, false};
    return ModemLines{true, (status & TIOCM_CAR) != 0, (status & TIOCM_CTS) != 0};
}

bool set_serial_dtr(SerialDevice& device, bool on) {
    if (device.fd < 0 || !device.modem_lines_known) return false;
    const int dtr = TIOCM_DTR;
    return ::ioctl(device.fd, on ? TIOCMBIS : TIOCMBIC, &dtr) == 0;
}

}  // namespace posix
