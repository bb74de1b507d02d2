/*
 * Joins a serial device to StreamLine through one cached copy of the modem lines, which open,
 * set_dtr and gather refresh and the carrier and clear-to-send tests combine with the base's own
 * answer.
 */
#include "posix/line/tty_line.h"

#include <algorithm>

namespace posix {

TtyLine::~TtyLine() { close_serial_device(device); }

bool TtyLine::open(const std::string& path, std::string& error) {
    if (!open_serial_device(device, path, error)) return false;
    attach(device.fd, device.fd, Holder::device);
    modem = read_modem_lines(device);
    return true;
}

bool TtyLine::carrier() { return StreamLine::carrier() && (!modem.known || modem.dcd); }

bool TtyLine::clear_to_send() { return StreamLine::clear_to_send() && (!modem.known || modem.cts); }

void TtyLine::set_speed(uint32_t bits_per_second) {
    if (const uint32_t rate = set_serial_speed(device, bits_per_second); rate != 0) StreamLine::set_speed(rate);
}

void TtyLine::set_dtr(bool on) {
    StreamLine::set_dtr(on);
    set_serial_dtr(device, on);
    modem = read_modem_lines(device);
}

void TtyLine::gather(short revents) {
    StreamLine::gather(revents);
    if (StreamLine::carrier()) modem = read_modem_lines(device);
}

int TtyLine::wake_within_ms() const {
    constexpr int modem_look_ms = 500;
    const int probe = StreamLine::wake_within_ms();
    if (!modem.known || !connected()) return probe;
    // A negative probe sets no limit, yet std::min would pick it: -1 gives 500, 100 stays 100,
    // 2000 becomes 500.
    return probe < 0 ? modem_look_ms : std::min(probe, modem_look_ms);
}

void TtyLine::finish() {
    // The base was attached to device.fd, so it finishes before that descriptor closes.
    StreamLine::finish();
    close_serial_device(device);
}

}  // namespace posix
