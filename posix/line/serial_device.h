#pragma once
#include <termios.h>
#include <cstdint>
#include <string>

namespace posix {

// A serial device behind a COM port (tty:DEVICE), driven the way a door's UART driver
// drives its chip: raw 8N1, the speed the driver programs, the modem lines read and set by
// the caller. The terminal layer gets no say in the connection: CLOCAL is set, so a dropped
// DCD never hangs the descriptor up under us (the line reads DCD itself and ends the call
// through the door's own carrier test), and no hardware flow control is configured, since
// the drivers test CTS themselves before they send.
struct SerialDevice {
    int fd = -1;  // non-blocking, close-on-exec, exclusive (TIOCEXCL; root may open it all the same)
    std::string path;
    termios original{};              // as found at open; put back at close
    bool modem_lines_known = false;  // the driver reports DCD and CTS
};

// What the modem lines say. A device whose driver has no modem lines (a pty slave, some
// USB adapters) answers with known = false: the line then counts carrier as on while the
// device is open and the far side as always ready.
struct ModemLines {
    bool known = false;
    bool dcd = false;
    bool cts = false;
};

// Opens `path` for exclusive use and sets it raw: 8 data bits, no parity, one stop bit,
// receiver on, no echo or line editing, no software or hardware flow control, and HUPCL
// off, so that a door that dies never lowers DTR and hangs up the caller: the BBS, not the
// door, ends the call. The speed is left as found until set_serial_speed().
// False, with a one-line message naming the device in `error`, when it cannot be opened,
// is not a terminal, or is held exclusively by another program; `device` is then left closed.
bool open_serial_device(SerialDevice& device, const std::string& path, std::string& error);

// Puts the original settings back once the output already handed to the device has left,
// then closes it. HUPCL comes back as well: a BBS that still holds the device is not hung
// up by our close, and whether its own last close hangs up stays its choice. The caller lets its own held output leave first. Closing a closed device does
// nothing.
void close_serial_device(SerialDevice& device);

// The highest standard rate not above `bits_per_second`: 300, 600, 1200, 1800, 2400, 4800,
// 9600, 19200, 38400, 57600, 115200 and, where the platform has them, the rates above up to
// 4000000. A request below 300 gets 300.
uint32_t standard_serial_rate(uint32_t bits_per_second);

// Sets input and output speed to standard_serial_rate(bits_per_second) and returns that
// rate; 0 when the device refuses it (it keeps its last speed then).
uint32_t set_serial_speed(SerialDevice& device, uint32_t bits_per_second);

// DCD and CTS (TIOCMGET). A device that has gone away (read fails otherwise) reads as
// known, with carrier and CTS off.
ModemLines read_modem_lines(const SerialDevice& device);

// Raises or lowers DTR (TIOCMBIS / TIOCMBIC). False when the device has no modem lines or
// refuses.
bool set_serial_dtr(SerialDevice& device, bool on);

}  // namespace posix
