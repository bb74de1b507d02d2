#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::backend {

// What a COM port (or a FOSSIL or Digi port) is wired to: a caller's connection. Reads and
// writes never block; they answer from what the host's last idle wait gathered and hand
// output to the host's buffer.
class Line {
public:
    virtual ~Line() = default;
    virtual bool carrier() = 0;        // the connection is up (DCD)
    virtual bool clear_to_send() = 0;  // the far side takes data now (CTS)
    virtual size_t read(uint8_t* buffer, size_t max) = 0;
    virtual size_t write(const uint8_t* data, size_t count) = 0;  // how many were taken
    virtual void set_speed(uint32_t bits_per_second) = 0;         // as the driver programmed it
    virtual void set_dtr(bool on) = 0;
    // Raising DTR asked the line to answer, and its caller has not connected yet (a
    // listener, a new pty): carrier comes when one does.
    virtual bool awaiting_caller() { return false; }
    // Where the caller it awaits reaches it, in a few words for the sysop's screen
    // ("tcp 127.0.0.1:2323", "pty /srv/bbs/node1"); empty for a line that never awaits one.
    virtual std::string caller_address() const { return {}; }
};

}  // namespace pc::backend
