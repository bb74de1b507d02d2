#include "posix/process/fatal_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace posix {
namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGQUIT, SIGHUP, SIGTERM};
struct sigaction former[std::size(fatal_signals)];
bool installed = false;

// What the handler reaches: set before it may run, cleared before the handlers go.
std::array<void (*volatile)(), static_cast<size_t>(Restorer::temporary_file) + 1> restorers{};
HangupHearer volatile hearer = nullptr;

bool ignored(const struct sigaction& action) { return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN; }

void on_fatal_signal(int signal_number) {
    size_t index = 0;
    while (fatal_signals[index] != signal_number) ++index;
    if (signal_number == SIGHUP || signal_number == SIGTERM) {
        const int saved = errno;
        const HangupHearer hear = hearer;
        const bool taken = hear != nullptr && hear(signal_number);
        errno = saved;
        if (taken || ignored(former[index])) return;
    }
    for (void (*restore)() : restorers)
        if (restore != nullptr) restore();
    // The signal stays blocked while this runs, so with the former action back it arrives
    // again as soon as we return: a fault repeats, a raised signal is delivered.
    sigaction(signal_number, &former[index], nullptr);
    raise(signal_number);
}

void install() {
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    // Only the poll of the idle wait is to be interrupted by a hang-up (poll never restarts);
    // every other call carries on. One handler at a time: a second signal waits for the first.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : fatal_signals) sigaddset(&action.sa_mask, signal_number);
    for (size_t i = 0; i < std::size(fatal_signals); ++i) {
        sigaction(fatal_signals[i], nullptr, &former[i]);
        // Whoever started us chose to ignore it: it stays ignored, unless a hang-up is heard.
        const bool hangup = fatal_signals[i] == SIGHUP || fatal_signals[i] == SIGTERM;
        if (hangup || !ignored(former[i])) sigaction(fatal_signals[i], &action, nullptr);
    }
}

void uninstall_when_unused() {
    if (!installed || hearer != nullptr) return;
    for (void (*restore)() : restorers)
        if (restore != nullptr) return;
    installed = false;
    for (size_t i = 0; i < std::size(fatal_signals); ++i) {
        struct sigaction current {};
        sigaction(fatal_signals[i], nullptr, &current);
        if (current.sa_handler == on_fatal_signal) sigaction(fatal_signals[i], &former[i], nullptr);
    }
}

}  // namespace

void restore_on_fatal_signals(Restorer which, void (*restore)()) {
    restorers[static_cast<size_t>(which)] = restore;
    install();
}

void stop_restoring_on_fatal_signals(Restorer which) {
    restorers[static_cast<size_t>(which)] = nullptr;
    uninstall_when_unused();
}

void hear_hangup_signals(HangupHearer hear) {
    hearer = hear;
    if (hear != nullptr)
        install();
    else
        uninstall_when_unused();
}

}  // namespace posix
