#include "posix/line/tcp_line.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace posix {
namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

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

TcpLine::~TcpLine() { close_fd(listen_fd); }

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
    for (const addrinfo* a = found; a != nullptr && listen_fd < 0; a = a->ai_next)
        listen_fd = listen_on(*a, error_number);
    freeaddrinfo(found);
    if (listen_fd < 0) {
        error = where + std::strerror(error_number);
        return false;
    }
    listen_host = host;
    bound_port = port_of(listen_fd);
    return true;
}

void TcpLine::set_dtr(bool on) {
    StreamLine::set_dtr(on);
    if (on && listen_fd >= 0 && !hangup_requested()) {
        answering = true;
        // A caller already waiting in the backlog is taken at once.
        accept_caller();
    }
    if (!on) {
        answering = false;
        close_gracefully();
    }
}

bool TcpLine::awaiting_caller() { return answering && !hangup_requested(); }

std::string TcpLine::caller_address() const {
    // An IPv6 literal in brackets, so that its colons do not run into the port's.
    const bool ipv6 = listen_host.find(':') != std::string::npos;
    return "tcp " + (ipv6 ? "[" + listen_host + "]" : listen_host) + ":" + std::to_string(bound_port);
}

int TcpLine::wait_fd() const { return answering ? listen_fd : StreamLine::wait_fd(); }

short TcpLine::wait_events() const { return answering ? short{POLLIN} : StreamLine::wait_events(); }

void TcpLine::gather(short revents) {
    if (!answering) {
        StreamLine::gather(revents);
        return;
    }
    if (hangup_requested()) {
        answering = false;
        close_fd(listen_fd);
        return;
    }
    if (revents & POLLIN) accept_caller();
}

// A caller who gave up before being taken leaves nothing to accept: the line waits for the
// next. Any other failure ends the wait without a caller.
void TcpLine::accept_caller() {
    const int socket_fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket_fd < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EPROTO)
            return;
        answering = false;
        close_fd(listen_fd);
        return;
    }
    answering = false;
    close_fd(listen_fd);
    // A key's echo must leave at once, not wait to fill a segment.
    const int on = 1;
    setsockopt(socket_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    attach(socket_fd, socket_fd, Holder::line);
}

void TcpLine::finish() {
    answering = false;
    close_fd(listen_fd);
    StreamLine::finish();
}

}  // namespace posix
