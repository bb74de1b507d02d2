#include "posix/line/borrowed_descriptors.h"

#include <fcntl.h>
#include <termios.h>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iterator>

namespace posix {
namespace {

// Two per line at most (standard input and output), four lines.
struct Borrowed {
    volatile sig_atomic_t in_use = 0;
    int fd = -1;
    int flags = 0;
    bool has_settings = false;
    termios settings{};
};

std::array<Borrowed, 8> borrowed;
bool return_at_exit_registered = false;

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGQUIT};
struct sigaction former_actions[std::size(fatal_signals)];
bool fatal_signals_caught = false;

void give_back(Borrowed& entry) {
    if (entry.has_settings) tcsetattr(entry.fd, TCSANOW, &entry.settings);
    fcntl(entry.fd, F_SETFL, entry.flags);
    entry.in_use = 0;
}

Borrowed* find(int fd) {
    for (Borrowed& entry : borrowed)
        if (entry.in_use && entry.fd == fd) return &entry;
    return nullptr;
}

void return_at_exit() { return_all_descriptors(); }

// The signal stays blocked while this runs, so once the former action is back it arrives
// again as soon as we return: a fault repeats, a raised signal is delivered.
void on_fatal_signal(int signal_number) {
    return_all_descriptors();
    for (size_t i = 0; i < std::size(fatal_signals); ++i)
        if (fatal_signals[i] == signal_number) sigaction(signal_number, &former_actions[i], nullptr);
    raise(signal_number);
}

}  // namespace

void borrow_descriptor(int fd, bool terminal_settings) {
    if (find(fd) != nullptr) return;
    for (Borrowed& entry : borrowed) {
        if (entry.in_use) continue;
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0) return;
        entry.fd = fd;
        entry.flags = flags;
        entry.has_settings = terminal_settings && tcgetattr(fd, &entry.settings) == 0;
        // Filled in before the signal path may see it.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        entry.in_use = 1;
        break;
    }
    if (!return_at_exit_registered) return_at_exit_registered = std::atexit(return_at_exit) == 0;
}

void return_descriptor(int fd) {
    if (Borrowed* entry = find(fd)) give_back(*entry);
}

void return_all_descriptors() {
    for (Borrowed& entry : borrowed)
        if (entry.in_use) give_back(entry);
}

void return_descriptors_on_fatal_signals() {
    if (fatal_signals_caught) return;
    fatal_signals_caught = true;
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(fatal_signals); ++i) {
        sigaction(fatal_signals[i], nullptr, &former_actions[i]);
        // Whoever started us chose to ignore it: it stays ignored.
        const bool ignored = !(former_actions[i].sa_flags & SA_SIGINFO) && former_actions[i].sa_handler == SIG_IGN;
        if (!ignored) sigaction(fatal_signals[i], &action, nullptr);
    }
}

void stop_returning_descriptors_on_fatal_signals() {
    if (!fatal_signals_caught) return;
    fatal_signals_caught = false;
    for (size_t i = 0; i < std::size(fatal_signals); ++i) {
        struct sigaction current {};
        sigaction(fatal_signals[i], nullptr, &current);
        if (current.sa_handler == on_fatal_signal) sigaction(fatal_signals[i], &former_actions[i], nullptr);
    }
}

}  // namespace posix
