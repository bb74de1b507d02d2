#include "posix/line/hangup_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "posix/line/borrowed_descriptors.h"

namespace posix {
namespace {

constexpr int hangup_signals[] = {SIGHUP, SIGTERM};

volatile sig_atomic_t requested = 0;
volatile sig_atomic_t for_caller = 0;
// Read by the handler: set before the handlers go in, cleared before the pipe closes.
volatile sig_atomic_t write_end = -1;
int read_end = -1;
bool installed = false;
struct sigaction former[2];
struct sigaction former_pipe;

void on_hangup(int signal_number) {
    if (!for_caller) {
        // What the signal did before: ended the program, ran a handler, or nothing at all.
        return_all_descriptors();
        sigaction(signal_number, &former[signal_number == SIGHUP ? 0 : 1], nullptr);
        raise(signal_number);  // delivered once this handler returns
        return;
    }
    const int saved = errno;
    requested = 1;
    // A full pipe already holds a wake-up: the lost byte does not matter.
    const char byte = 1;
    if (write_end >= 0) {
        const ssize_t written = ::write(write_end, &byte, 1);
        static_cast<void>(written);
    }
    errno = saved;
}

// The wake-up bytes are taken once a wait has seen them; the flag stays.
class HangupSource final : public WaitSource {
public:
    int wait_fd() const override { return read_end; }
    void gather(short revents) override {
        if ((revents & POLLIN) == 0) return;
        char bytes[64];
        while (::read(read_end, bytes, sizeof bytes) > 0) {}
    }
};

HangupSource source;

}  // namespace

bool install_hangup_signals() {
    if (installed) return true;
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    read_end = ends[0];
    write_end = ends[1];
    struct sigaction action {};
    action.sa_handler = on_hangup;
    // Only the poll of the idle wait is to be interrupted (poll never restarts); every
    // other call carries on. One handler at a time: the second signal waits for the first.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : hangup_signals) sigaddset(&action.sa_mask, signal_number);
    for (size_t i = 0; i < std::size(hangup_signals); ++i) sigaction(hangup_signals[i], &action, &former[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &former_pipe);
    add_wait_source(source);
    installed = true;
    return true;
}

void remove_hangup_signals() {
    for_caller = 0;
    if (!installed) return;
    for (size_t i = 0; i < std::size(hangup_signals); ++i) sigaction(hangup_signals[i], &former[i], nullptr);
    sigaction(SIGPIPE, &former_pipe, nullptr);
    remove_wait_source(source);
    const int write_fd = write_end;
    write_end = -1;
    ::close(write_fd);
    ::close(read_end);
    read_end = -1;
    requested = 0;
    installed = false;
}

void hangup_signals_for_caller() { for_caller = 1; }

bool hangup_requested() { return requested != 0; }

WaitSource& hangup_wait_source() { return source; }

}  // namespace posix
