#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/backend/line.h"
#include "posix/byte_queue.h"
#include "posix/host_waiter.h"

namespace posix {

// A COM port wired to a TCP listener that takes one caller. It listens from the start of
// the host, and takes its caller when the program opens the port (raises DTR), waiting for
// one to connect; then it stops listening. Reads and writes go through bounded buffers that
// the host's waits fill and empty, so a caller who stops reading makes the drivers wait
// instead of memory growing. Carrier is "the caller is connected". Whoever adds it as a wait
// source removes it before it goes.
class TcpLine final : public pc::backend::Line, public WaitSource {
public:
    static constexpr size_t input_capacity = 16 * 1024;
    static constexpr size_t output_capacity = 64 * 1024;
    // This much output more than the last send left is sent at once, not at the next wait.
    static constexpr size_t send_at_once = 4 * 1024;
    // How long the end of the program waits for held output to leave.
    static constexpr int finish_ms = 2000;

    TcpLine() = default;
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;
    ~TcpLine() override;

    // Binds and listens on `host` (an IPv4 or IPv6 literal or a name) at `port`; port 0
    // takes any free one. False, with a one-line message, when that cannot be done.
    bool listen(const std::string& host, uint16_t port, std::string& error);
    uint16_t port() const { return bound_port; }
    // Held output leaves (within finish_ms, or until the caller hangs up) and the
    // connection closes; a listener that never had its caller stops listening.
    void finish();

    bool carrier() override { return state == State::connected; }
    bool clear_to_send() override { return carrier() && !output.full(); }
    size_t read(uint8_t* buffer, size_t max) override;
    size_t write(const uint8_t* data, size_t count) override;
    void set_speed(uint32_t bits_per_second) override { speed_bps = bits_per_second; }
    void set_dtr(bool on) override;

    int wait_fd() const override { return state == State::connected ? socket_fd : -1; }
    short wait_events() const override;
    // A hang-up found while sending is news the program must act on: the wait after it
    // does not block.
    bool input_pending() const override { return hang_up_unseen; }
    void flush_output() override;
    void gather(short revents) override;

    uint32_t speed() const { return speed_bps; }  // as the driver last set it; a socket has none
    size_t held_output() const { return output.size(); }
    size_t held_input() const { return input.size(); }

private:
    enum class State { closed, listening, connected, gone };

    void accept_caller();
    void receive_input();
    void send_output();
    void hang_up();
    void close_gracefully();

    State state = State::closed;
    int listen_fd = -1;
    int socket_fd = -1;
    uint16_t bound_port = 0;
    uint32_t speed_bps = 0;
    bool hang_up_unseen = false;
    size_t held_after_send = 0;  // what the last try to send left held
    ByteQueue input{input_capacity};
    ByteQueue output{output_capacity};
};

}  // namespace posix
