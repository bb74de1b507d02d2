#include "posix/line/hangup_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <iterator>

#include "posix/line/borrowed_descriptors.h"

namespace posix {
namespace {

constexpr int hangup_signals[] = {SIGHUP, SIGTERM};

// What the handler reaches, filled in by the object that holds the signals and cleared when
// it lets them go.
volatile sig_atomic_t held = 0;
volatile sig_atomic_t requested_flag = 0;
volatile sig_atomic_t for_caller_flag = 0;
// Set before the handlers go in, cleared before the pipe closes.
volatile sig_atomic_t write_end = -1;
struct sigaction former[std::size(hangup_signals)];

void on_hangup(int signal_number) {
    if (!for_caller_flag) {
        // What the signal did before: ended the program, ran a handler, or nothing at all.
        return_all_descriptors();
        sigaction(signal_number, &former[signal_number == SIGHUP ? 0 : 1], nullptr);
        raise(signal_number);  // delivered once this handler returns
        return;
    }
    const int saved = errno;
    requested_flag = 1;
    // A full pipe already holds a wake-up: the lost byte does not matter.
    const char byte = 1;
    if (write_end >= 0) {
        const ssize_t written = ::write(write_end, &byte, 1);
        static_cast<void>(written);
    }
    errno = saved;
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
    waiter.add(source);
}

HangupSignals::~HangupSignals() {
    if (!holds_signals) return;
    for_caller_flag = 0;
    for (size_t i = 0; i < std::size(hangup_signals); ++i) sigaction(hangup_signals[i], &former[i], nullptr);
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
