#include "posix/line/stream_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <span>

#include "posix/line/borrowed_descriptors.h"

namespace posix {
namespace {

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

constexpr short hang_up_events = POLLHUP | POLLERR | POLLNVAL;

// Two descriptors of one socket or terminal are polled as one; the two ends of a pipe (or
// two pipes) are not.
bool same_file(int a, int b) {
    if (a == b) return true;
    struct stat sa {
    }, sb{};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && !S_ISFIFO(sa.st_mode);
}

bool is_socket(int fd) {
    struct stat s {};
    return fstat(fd, &s) == 0 && S_ISSOCK(s.st_mode);
}

void set_non_blocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

StreamLine::~StreamLine() {
    if (state == State::connected) let_go();
}

void StreamLine::attach(int in, int out, Holder held_by) {
    in_fd = in;
    out_fd = out;
    holder = held_by;
    separate_output = !same_file(in, out);
    output_is_socket = is_socket(out);
    if (holder == Holder::lender) {
        borrow_descriptor(in, false);
        borrow_descriptor(out, false);
    }
    set_non_blocking(in);
    set_non_blocking(out);
    input.clear();
    output.clear();
    held_after_send = 0;
    state = State::connected;
    if (port_opened) begin_call();
}

void StreamLine::begin_call() {
    replies.clear();
    codec.start(replies);
    output.put(reinterpret_cast<const uint8_t*>(replies.data()), replies.size());
    if (codec.probing()) probe_deadline_ms = clock.monotonic_ms() + charset_probe_ms;
}

void StreamLine::set_dtr(bool on) {
    if (!on) return;
    if (hangups != nullptr) hangups->for_caller();
    if (port_opened) return;
    port_opened = true;
    if (state == State::connected) begin_call();
}

bool StreamLine::connected() const { return state == State::connected && !hangup_requested(); }

bool StreamLine::clear_to_send() {
    return carrier() && !codec.probing() && output.room() >= codec.longest_output_byte();
}

size_t StreamLine::read(uint8_t* buffer, size_t max) { return input.take(buffer, max); }

size_t StreamLine::encode_output(const uint8_t* data, size_t count) {
    if (codec.transparent()) return output.put(data, count);
    size_t taken = 0;
    while (taken < count) {
        uint8_t encoded[LineCodec::encode_chunk];
        size_t written = 0;
        const size_t n = codec.encode(std::span<const uint8_t>(data + taken, count - taken),
                                      std::span<uint8_t>(encoded, std::min(sizeof encoded, output.room())), written);
        if (n == 0) break;
        output.put(encoded, written);
        taken += n;
    }
    return taken;
}

size_t StreamLine::write(const uint8_t* data, size_t count) {
    // With nobody connected, or the port not opened, the bytes go nowhere, as from a UART
    // with no modem behind it or one that has not answered.
    if (!connected() || !port_opened) return count;
    if (codec.probing()) return 0;
    size_t taken = 0;
    for (;;) {
        taken += encode_output(data + taken, count - taken);
        // Every few kilobytes more go to the system at once rather than at the next wait; a
        // caller who is behind costs one try per few kilobytes, not one per byte.
        if (output.size() < held_after_send + send_at_once) break;
        send_output();
        if (state != State::connected) return count;
    }
    return taken;
}

int StreamLine::wake_within_ms() const {
    if (state != State::connected || !codec.probing()) return -1;
    const uint64_t now = clock.monotonic_ms();
    return now >= probe_deadline_ms ? 0 : static_cast<int>(probe_deadline_ms - now);
}

// Until the port is opened the caller's bytes wait in the system, as for a modem that has
// not answered.
int StreamLine::wait_fd() const { return state == State::connected && port_opened ? in_fd : -1; }

short StreamLine::wait_events() const {
    const bool room = input.room() > codec.input_reserve();
    const bool sending = !separate_output && !output.empty();
    return static_cast<short>((room ? POLLIN : 0) | (sending ? POLLOUT : 0));
}

int StreamLine::OutputSide::wait_fd() const {
    return line.state == State::connected && line.separate_output && !line.output.empty() ? line.out_fd : -1;
}

short StreamLine::OutputSide::wait_events() const { return POLLOUT; }

void StreamLine::OutputSide::gather(short revents) {
    if (line.state != State::connected || !line.separate_output) return;
    if (revents & POLLOUT) line.send_output();
    if (line.state == State::connected && (revents & hang_up_events)) line.hang_up();
}

void StreamLine::flush_output() {
    if (state == State::connected) send_output();
}

void StreamLine::gather(short revents) {
    hang_up_unseen = false;
    if (state != State::connected) return;
    if (hangup_requested()) {
        hang_up();
        return;
    }
    if ((revents & POLLIN) && !receive_input()) hang_up();
    if (state == State::connected && !separate_output && (revents & POLLOUT)) send_output();
    if (state == State::connected && (revents & hang_up_events)) hang_up();
    if (state == State::connected && codec.probing() && clock.monotonic_ms() >= probe_deadline_ms) stop_probing();
}

// Decoding never lengthens, except that UTF-8 may end a character left open by the last
// read: the codec's input reserve keeps room for that. What the caller typed while the
// probe waited arrives with its answer, into an input that took nothing meanwhile.
void StreamLine::take_input(const uint8_t* raw, size_t count) {
    uint8_t decoded[LineCodec::decode_chunk + 1];
    replies.clear();
    pass_on(decoded, codec.decode(std::span<const uint8_t>(raw, count), decoded, replies));
}

void StreamLine::stop_probing() {
    uint8_t decoded[LineCodec::decode_chunk + 1];
    replies.clear();
    pass_on(decoded, codec.stop_probing(decoded, replies));
}

void StreamLine::pass_on(const uint8_t* decoded, size_t count) {
    // A caller who negotiates while not reading loses the answers that do not fit.
    output.put(reinterpret_cast<const uint8_t*>(replies.data()), replies.size());
    input.put(decoded, count);
}

bool StreamLine::receive_input() {
    while (input.room() > codec.input_reserve()) {
        uint8_t raw[LineCodec::decode_chunk];
        const ssize_t n = ::read(in_fd, raw, std::min(sizeof raw, input.room() - codec.input_reserve()));
        if (n > 0) {
            take_input(raw, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Otherwise the end of the file, EIO from a terminal whose other side closed, a reset.
        return n < 0 && would_block(errno);
    }
    return true;
}

void StreamLine::send_output() {
    while (!output.empty()) {
        // No SIGPIPE from a socket: a caller who hung up is a lost carrier, not the end of
        // the program (for pipes and terminals the host ignores the signal).
        const ssize_t n = output_is_socket ? ::send(out_fd, output.front(), output.size(), MSG_NOSIGNAL)
                                           : ::write(out_fd, output.front(), output.size());
        if (n > 0) {
            output.drop_front(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && would_block(errno)) break;
        hang_up();
        break;
    }
    held_after_send = output.size();
}

// What the caller sent before hanging up stays to be read, as in a UART's buffer, even
// when a send finds the end first; what was still to go to the caller has nowhere to go.
void StreamLine::hang_up() {
    receive_input();
    let_go();
    hang_up_unseen = true;
}

void StreamLine::let_go() {
    output.clear();
    if (holder == Holder::line) {
        ::close(in_fd);
        if (out_fd != in_fd) ::close(out_fd);
    } else if (holder == Holder::lender) {
        return_descriptor(in_fd);
        return_descriptor(out_fd);
    }
    in_fd = out_fd = -1;
    state = State::gone;
}

void StreamLine::close_gracefully() {
    if (state != State::connected) return;
    // The BBS has told us the caller is gone: nobody waits for the rest.
    if (hangup_requested()) {
        let_go();
        return;
    }
    const uint64_t deadline = now_ms() + finish_ms;
    send_output();
    while (state == State::connected && !output.empty()) {
        const uint64_t now = now_ms();
        if (now >= deadline) break;
        pollfd writable{out_fd, POLLOUT, 0};
        const int ready = poll(&writable, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (writable.revents & hang_up_events) hang_up();
        if (state == State::connected) send_output();
    }
    if (state != State::connected) return;
    if (holder == Holder::line && output_is_socket) {
        // Unread input at close would answer with a reset, which can cost the caller the
        // last screen still on its way; so the end is announced first and what came
        // meanwhile is read.
        shutdown(out_fd, SHUT_WR);
        uint8_t discard[4096];
        while (::recv(out_fd, discard, sizeof discard, 0) > 0) {}
    }
    let_go();
}

void StreamLine::finish() {
    close_gracefully();
    state = State::gone;
}

}  // namespace posix
