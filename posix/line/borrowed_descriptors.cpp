#include "posix/line/borrowed_descriptors.h"

#include <fcntl.h>
#include <termios.h>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>

#include "posix/process/fatal_signals.h"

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
    // With nothing left to give back, a fatal signal has nothing of ours to do.
    for (const Borrowed& entry : borrowed)
        if (entry.in_use) return;
    stop_restoring_on_fatal_signals(Restorer::borrowed_descriptors);
}

void return_all_descriptors() {
    for (Borrowed& entry : borrowed)
        if (entry.in_use) give_back(entry);
}

void return_descriptors_on_fatal_signals() {
    restore_on_fatal_signals(Restorer::borrowed_descriptors, return_all_descriptors);
}

}  // namespace posix
