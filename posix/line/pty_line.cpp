#include "posix/line/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace posix {

PtyLine::~PtyLine() {
    stop_answering();
    close_pty(pty);
}

bool PtyLine::open(const std::string& link, std::string& error) { return open_pty(pty, link, error); }

void PtyLine::set_dtr(bool on) {
    StreamLine::set_dtr(on);
    if (!on || port_opened || pty.master_fd < 0) return;
    port_opened = true;
    // The BBS may have hung up already: then nobody is to come.
    if (hangup_requested()) return;
    answering = true;
    watch_pty_opens(pty);
    // The program may have opened it before the watch was there.
    answer_if_opened();
}

bool PtyLine::awaiting_caller() { return answering && !hangup_requested(); }

std::string PtyLine::caller_address() const { return "pty " + pty.link_path; }

int PtyLine::wait_fd() const { return answering ? pty.open_watch : StreamLine::wait_fd(); }

int PtyLine::wake_within_ms() const {
    if (answering) return pty.open_watch < 0 ? unwatched_open_look_ms : -1;
    return StreamLine::wake_within_ms();
}

void PtyLine::gather(short revents) {
    if (!answering) {
        StreamLine::gather(revents);
        return;
    }
    if (hangup_requested()) {
        stop_answering();
        return;
    }
    if (pty.open_watch >= 0) {
        if ((revents & POLLIN) == 0) return;
        take_pty_opens(pty);
    }
    answer_if_opened();
}

void PtyLine::answer_if_opened() {
    if (!pty_slave_open(pty)) return;
    stop_answering();
    attach(pty.master_fd, pty.master_fd, Holder::device);
}

void PtyLine::stop_answering() {
    answering = false;
    stop_watching_pty_opens(pty);
}

void PtyLine::finish() {
    stop_answering();
    const uint64_t deadline = now_ms() + finish_ms;
    StreamLine::finish();
    if (pty_slave_open(pty)) wait_for_program_to_read(deadline);
    close_pty(pty);
}

// Closing the master hangs the slave up and throws away what the terminal program has not
// read yet, the door's last screen perhaps; so the end waits for it (until `deadline_ms`),
// looking at the slave's input through a descriptor of our own. Nothing tells a poll that
// a terminal's input has been read, so the wait looks every few milliseconds; and bytes
// just written to the master reach the slave's input a moment later, so only a second
// look that finds it empty as well ends the wait.
void PtyLine::wait_for_program_to_read(uint64_t deadline_ms) {
    const int slave = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) return;
    int unread = 0;
    for (int empty_looks = 0; empty_looks < 2 && now_ms() < deadline_ms;) {
        poll(nullptr, 0, 5);
        if (::ioctl(slave, FIONREAD, &unread) != 0) break;
        empty_looks = unread == 0 ? empty_looks + 1 : 0;
    }
    ::close(slave);
}

}  // namespace posix
