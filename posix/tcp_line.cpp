#include "posix/tcp_line.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace posix {
namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

uint16_t port_of(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

// A listening socket on one of the addresses, or -1 with the reason in `error_number`.
int listen_on(const addrinfo& address, int& error_number) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        error_number = errno;
        return -1;
    }
    const int on = 1, off = 0;
    // A door run again at once must not find its port held by the last call's TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // "::" then means every interface, IPv4 ones too.
    if (address.ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(fd, address.ai_addr, address.ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
        error_number = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TcpLine::~TcpLine() {
    close_fd(listen_fd);
    close_fd(socket_fd);
}

bool TcpLine::listen(const std::string& host, uint16_t port, std::string& error) {
    const std::string where = "cannot listen on " + host + " port " + std::to_string(port) + ": ";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int failure = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); failure != 0) {
        error = where + (failure == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(failure));
        return false;
    }
    int error_number = EADDRNOTAVAIL;
    for (const addrinfo* a = found; a != nullptr && listen_fd < 0; a = a->ai_next) listen_fd = listen_on(*a, error_number);
    freeaddrinfo(found);
    if (listen_fd < 0) {
        error = where + std::strerror(error_number);
        return false;
    }
    bound_port = port_of(listen_fd);
    state = State::listening;
    return true;
}

void TcpLine::set_dtr(bool on) {
    if (on && state == State::listening) accept_caller();
    if (!on && state == State::connected) close_gracefully();
}

// The program opened the port: it waits here for its caller, as a door waits for the BBS
// to hand the call over.
void TcpLine::accept_caller() {
    pollfd waiting{listen_fd, POLLIN, 0};
    for (;;) {
        if (poll(&waiting, 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        socket_fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket_fd >= 0) break;
        // A caller who gave up before being taken: wait for the next one.
        if (errno == EINTR || would_block(errno) || errno == ECONNABORTED || errno == EPROTO) continue;
        break;
    }
    close_fd(listen_fd);
    if (socket_fd < 0) {
        state = State::gone;
        return;
    }
    // A key's echo must leave at once, not wait to fill a segment.
    const int on = 1;
    setsockopt(socket_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    state = State::connected;
}

size_t TcpLine::read(uint8_t* buffer, size_t max) { return input.take(buffer, max); }

size_t TcpLine::write(const uint8_t* data, size_t count) {
    // With nobody connected the bytes go nowhere, as from a UART with no modem behind it.
    if (state != State::connected) return count;
    size_t taken = 0;
    for (;;) {
        taken += output.put(data + taken, count - taken);
        // Every few kilobytes more go to the system at once rather than at the next wait; a
        // caller who is behind costs one try per few kilobytes, not one per byte.
        if (output.size() < held_after_send + send_at_once) break;
        send_output();
        if (state != State::connected) return count;
    }
    return taken;
}

short TcpLine::wait_events() const {
    return static_cast<short>((input.full() ? 0 : POLLIN) | (output.empty() ? 0 : POLLOUT));
}

void TcpLine::flush_output() {
    if (state == State::connected) send_output();
}

void TcpLine::gather(short revents) {
    hang_up_unseen = false;
    if (state != State::connected) return;
    if (revents & POLLIN) receive_input();
    if (state == State::connected && (revents & POLLOUT)) send_output();
    if (state == State::connected && (revents & (POLLHUP | POLLERR | POLLNVAL))) hang_up();
}

void TcpLine::receive_input() {
    while (!input.full()) {
        const ssize_t n = ::recv(socket_fd, input.free_space(), input.room(), 0);
        if (n > 0) {
            input.added(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && would_block(errno)) return;
        hang_up();  // the caller closed, or the connection broke
        return;
    }
}

void TcpLine::send_output() {
    while (!output.empty()) {
        // No SIGPIPE: a caller who hung up is a lost carrier, not the end of the program.
        const ssize_t n = ::send(socket_fd, output.front(), output.size(), MSG_NOSIGNAL);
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

// What the caller sent before hanging up stays to be read, as in a UART's buffer; what
// was still to go to the caller has nowhere to go.
void TcpLine::hang_up() {
    output.clear();
    close_fd(socket_fd);
    state = State::gone;
    hang_up_unseen = true;
}

void TcpLine::close_gracefully() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(finish_ms);
    send_output();
    while (state == State::connected && !output.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd writable{socket_fd, POLLOUT, 0};
        const int ready = poll(&writable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (writable.revents & (POLLHUP | POLLERR | POLLNVAL)) hang_up();
        if (state == State::connected) send_output();
    }
    if (state != State::connected) return;
    // Unread input at close would answer with a reset, which can cost the caller the last
    // screen still on its way; so the end is announced first and what came meanwhile is read.
    shutdown(socket_fd, SHUT_WR);
    uint8_t discard[4096];
    while (::recv(socket_fd, discard, sizeof discard, 0) > 0) {
    }
    output.clear();
    close_fd(socket_fd);
    state = State::gone;
}

void TcpLine::finish() {
    close_fd(listen_fd);
    if (state == State::connected) close_gracefully();
    state = State::gone;
}

}  // namespace posix
