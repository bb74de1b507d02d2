#pragma once
#include <string>

#include "posix/line/serial_device.h"
#include "posix/line/stream_line.h"

namespace posix {

// A COM port wired to a serial device (tty:DEVICE) with a modem or a null-modem cable
// behind it: raw 8N1 at the speed the driver programs, carrier from DCD, clear to send from
// CTS, DTR raised and lowered by the driver. A device whose driver has no modem lines
// counts as carrier on and always ready while it is open. The modem lines are read after
// every wait, so testing them costs the drivers' loops no system call; no descriptor tells
// of a change of them, so while they are known the waits look at least twice a second.
class TtyLine final : public StreamLine {
public:
    explicit TtyLine(pc::backend::Clock& line_clock, LineOptions options = {}) : StreamLine(line_clock, options) {}
    ~TtyLine() override;

    // False, with a one-line message naming the device, when it cannot be had.
    bool open(const std::string& path, std::string& error);

    bool carrier() override;
    bool clear_to_send() override;
    // The highest standard rate not above the driver's; speed() is the rate set.
    void set_speed(uint32_t bits_per_second) override;
    void set_dtr(bool on) override;
    void gather(short revents) override;
    int wake_within_ms() const override;
    // As every line's, then the device gets its own settings back and closes.
    void finish() override;

private:
    SerialDevice device;
    ModemLines modem;
};

}  // namespace posix
