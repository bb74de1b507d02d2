#pragma once
#include <cstdint>
#include <string>

#include "posix/line/stream_line.h"

namespace posix {

// A COM port wired to a TCP listener that takes one caller (tcp:[HOST:]PORT). It listens
// from the start of the host; once the program opens the port (raises DTR) it answers: the
// host's waits poll the listener, and the first caller to connect is taken, after which it
// stops listening. Until then the line awaits its caller, and a hang-up signal ends that
// without one. Carrier is "the caller is connected"; lowering DTR hangs up.
class TcpLine final : public StreamLine {
public:
    explicit TcpLine(pc::backend::Clock& line_clock, LineOptions options = {}) : StreamLine(line_clock, options) {}
    ~TcpLine() override;

    // Binds and listens on `host` (an IPv4 or IPv6 literal or a name) at `port`; port 0
    // takes any free one. False, with a one-line message, when that cannot be done.
    bool listen(const std::string& host, uint16_t port, std::string& error);
    uint16_t port() const { return bound_port; }

    void set_dtr(bool on) override;
    bool awaiting_caller() override;
    std::string caller_address() const override;  // "tcp HOST:PORT", the port as bound
    int wait_fd() const override;
    short wait_events() const override;
    void gather(short revents) override;
    // As every line's, and a listener that never had its caller stops listening.
    void finish() override;

private:
    void accept_caller();

    int listen_fd = -1;
    bool answering = false;
    std::string listen_host;
    uint16_t bound_port = 0;
};

}  // namespace posix
