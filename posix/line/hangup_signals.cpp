#include "posix/line/hangup_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "posix/process/fatal_signals.h"

namespace posix {
namespace {

// What the handler reaches, filled in by the object that holds the signals and cleared when
// it lets them go.
volatile sig_atomic_t held = 0;
volatile sig_atomic_t requested_flag = 0;
volatile sig_atomic_t for_caller_flag = 0;
// Set before the signals are heard, cleared before the pipe closes.
volatile sig_atomic_t write_end = -1;

// Before a caller's port is open the signal is not ours: it ends the program, or does
// nothing, as it would have.
bool on_hangup(int) {
    if (!for_caller_flag) return false;
    requested_flag = 1;
    // A full pipe already holds a wake-up: the lost byte does not matter.
    const char byte = 1;
    if (write_end >= 0) {
        const ssize_t written = ::write(write_end, &byte, 1);
        static_cast<void>(written);
    }
    return true;
}

}  // namespace

void HangupSignals::WakeUp::gather(short revents) {
    if ((revents & POLLIN) == 0) return;
    char bytes[64];
    while (::read(read_end, bytes, sizeof bytes) > 0) {}
}

HangupSignals::HangupSignals(PollWaiter& poll_waiter) : waiter(poll_waiter) {
    if (held) return;
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
    held = 1;
    holds_signals = true;
    requested_flag = 0;
    for_caller_flag = 0;
    source.read_end = ends[0];
    write_end = ends[1];
    hear_hangup_signals(on_hangup);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &former_pipe);
    waiter.add(source);
}

HangupSignals::~HangupSignals() {
    if (!holds_signals) return;
    for_caller_flag = 0;
    hear_hangup_signals(nullptr);
    sigaction(SIGPIPE, &former_pipe, nullptr);
    waiter.remove(source);
    const int write_fd = write_end;
    write_end = -1;
    ::close(write_fd);
    ::close(source.read_end);
    source.read_end = -1;
    requested_flag = 0;
    held = 0;
}

void HangupSignals::for_caller() {
    if (holds_signals) for_caller_flag = 1;
}

bool HangupSignals::requested() const { return holds_signals && requested_flag != 0; }

}  // namespace posix
