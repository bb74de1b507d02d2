#include "posix/pty_line.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "posix/hangup_signals.h"

namespace posix {

PtyLine::~PtyLine() { close_pty(pty); }

bool PtyLine::open(const std::string& link, std::string& error) { return open_pty(pty, link, error); }

void PtyLine::set_dtr(bool on) {
    StreamLine::set_dtr(on);
    if (!on || port_opened || pty.master_fd < 0) return;
    port_opened = true;
    wait_for_terminal_program();
    if (pty_slave_open(pty)) attach(pty.master_fd, pty.master_fd, Holder::device);
}

// The master cannot be polled for a slave being opened, so a watch on the slave's node
// wakes the wait when the terminal program opens it. The timeout only matters where the
// watch cannot be had. A hang-up signal meanwhile ends the wait without a caller.
void PtyLine::wait_for_terminal_program() {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0) inotify_add_watch(watch, pty.slave_path.c_str(), IN_OPEN);
    while (!pty_slave_open(pty) && !hangup_requested()) {
        pollfd opened{watch, POLLIN, 0};
        if (poll(&opened, 1, 1000) <= 0) continue;
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
    }
    if (watch >= 0) ::close(watch);
}

void PtyLine::finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(finish_ms);
    StreamLine::finish();
    if (pty_slave_open(pty)) wait_for_program_to_read(deadline);
    close_pty(pty);
}

// Closing the master hangs the slave up and throws away what the terminal program has not
// read yet, the door's last screen perhaps; so the end waits for it (until `deadline`),
// looking at the slave's input through a descriptor of our own. Nothing tells a poll that
// a terminal's input has been read, so the wait looks every few milliseconds; and bytes
// just written to the master reach the slave's input a moment later, so only a second
// look that finds it empty as well ends the wait.
void PtyLine::wait_for_program_to_read(std::chrono::steady_clock::time_point deadline) {
    const int slave = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) return;
    int unread = 0;
    for (int empty_looks = 0; empty_looks < 2 && std::chrono::steady_clock::now() < deadline;) {
        poll(nullptr, 0, 5);
        if (::ioctl(slave, FIONREAD, &unread) != 0) break;
        empty_looks = unread == 0 ? empty_looks + 1 : 0;
    }
    ::close(slave);
}

}  // namespace posix
