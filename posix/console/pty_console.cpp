#include "posix/console/pty_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>

#include "posix/console/terminal_type.h"

namespace posix {
namespace {

using pc::backend::ScreenView;

// Far more than curses writes for one present, a whole screen of changing colours included,
// so that curses never meets a full pipe: it would retry the write until it went.
constexpr int pipe_bytes = 1 << 20;

// The keys that go on to curses at one gather: no more than it takes at one read, so that
// the keys pipe never fills; more waits for the next gather.
constexpr size_t keys_per_gather = 4096;

}  // namespace

PtyConsole::~PtyConsole() { close(); }

bool PtyConsole::open(const std::string& link, const std::string& type, bool monochrome_adapter, std::string& error) {
    close();
    if (!CursesScreen::use_utf8_locale(error)) return false;
    if (!terminal_type_known(type)) {
        error = "KAVRO_CONSOLE: the terminal database has no type \"" + type + "\"";
        return false;
    }
    if (!open_pty(pty, link, error)) {
        error = "KAVRO_CONSOLE: " + error;
        return false;
    }
    // A program that asks the terminal its size finds the whole screen there.
    winsize size{};
    size.ws_row = ScreenView::rows;
    size.ws_col = ScreenView::columns;
    ioctl(pty.master_fd, TIOCSWINSZ, &size);
    int output_ends[2] = {-1, -1}, key_ends[2] = {-1, -1};
    int packet_mode = 1;
    if (pipe2(output_ends, O_NONBLOCK | O_CLOEXEC) != 0 || pipe2(key_ends, O_NONBLOCK | O_CLOEXEC) != 0 ||
        ioctl(pty.master_fd, TIOCPKT, &packet_mode) != 0) {
        for (const int end : {output_ends[0], output_ends[1], key_ends[0], key_ends[1]})
            if (end >= 0) ::close(end);
        close_pty(pty);
        error = "KAVRO_CONSOLE: cannot make the pseudo-terminal's output pipe";
        return false;
    }
    fcntl(output_ends[1], F_SETPIPE_SZ, pipe_bytes);  // the default of 64 KiB still holds a screen or two
    output_read = output_ends[0];
    output = fdopen(output_ends[1], "w");
    input = fdopen(key_ends[0], "r");
    keys_write = key_ends[1];
    terminal_type = type;
    monochrome = monochrome_adapter;
    watch_pty_opens(pty);
    return true;
}

void PtyConsole::close() {
    detach();
    if (output) std::fclose(output);
    if (input) std::fclose(input);
    if (output_read >= 0) ::close(output_read);
    if (keys_write >= 0) ::close(keys_write);
    output = input = nullptr;
    output_read = keys_write = -1;
    close_pty(pty);
}

void PtyConsole::present(const ScreenView& view) {
    if (!attached() || stalled) return;
    screen.present(view);
    send_output();
}

bool PtyConsole::next_key(uint16_t& key_word) {
    if (keys.empty()) return false;
    key_word = keys.front();
    keys.pop_front();
    return true;
}

int PtyConsole::wait_fd() const { return attached() ? pty.master_fd : pty.open_watch; }

short PtyConsole::wait_events() const { return attached() && stalled ? POLLIN | POLLOUT : POLLIN; }

int PtyConsole::wake_within_ms() const {
    return !attached() && pty.master_fd >= 0 && pty.open_watch < 0 ? unwatched_open_look_ms : -1;
}

void PtyConsole::gather(short revents) {
    if (pty.master_fd < 0) return;
    if (!attached()) {
        if (pty.open_watch >= 0 && (revents & POLLIN) == 0) return;
        attach_if_opened();
        return;
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        // What was drawn before the program's flush never reached its screen.
        if (take_packets()) screen.redraw_all();
        screen.read_keys(keys);
    }
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        detach();
        attach_if_opened();
        return;
    }
    // A program that came while another left between two looks needs a screen of its own.
    if (take_pty_opens(pty)) {
        detach();
        attach();
        return;
    }
    if (stalled && (revents & POLLOUT)) {
        stalled = false;
        screen.redraw_all();
    }
}

void PtyConsole::attach_if_opened() {
    take_pty_opens(pty);
    if (pty_slave_open(pty)) attach();
}

void PtyConsole::attach() {
    stalled = false;
    if (screen.is_suspended())
        screen.resume();
    else if (!screen.open(output, input, terminal_type, true, monochrome))
        return;
    send_output();
}

// The screen is kept for the next program: closing it would take the windows of the sysop's
// terminal with it.
void PtyConsole::detach() {
    if (!attached()) return;
    screen.suspend();
    discard_output();
    stalled = false;
}

void PtyConsole::send_output() {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(output_read, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t sent = 0; !stalled && sent < n;) {
            const ssize_t taken = ::write(pty.master_fd, buffer + sent, static_cast<size_t>(n - sent));
            if (taken > 0)
                sent += taken;
            else if (taken < 0 && errno == EINTR)
                continue;
            else
                stalled = true;  // the rest of the pipe goes too
        }
    }
}

bool PtyConsole::take_packets() {
    bool flushed = false;
    char packet[keys_per_gather + 1];
    for (size_t keys_taken = 0; keys_taken < keys_per_gather;) {
        const ssize_t n = ::read(pty.master_fd, packet, keys_per_gather - keys_taken + 1);
        if (n <= 0) break;
        if (packet[0] != TIOCPKT_DATA) {
            flushed = flushed || (packet[0] & TIOCPKT_FLUSHREAD) != 0;
            continue;
        }
        const ssize_t written = ::write(keys_write, packet + 1, static_cast<size_t>(n - 1));
        if (written < n - 1) break;
        keys_taken += static_cast<size_t>(n - 1);
    }
    return flushed;
}

void PtyConsole::discard_output() {
    char buffer[16384];
    while (::read(output_read, buffer, sizeof buffer) > 0) {}
}

}  // namespace posix
