#include "posix/clock/poll_waiter.h"

#include <poll.h>
#include <algorithm>
#include <ctime>

#include "posix/clock/system_clock.h"

namespace posix {
namespace {

constexpr uint64_t longest_poll_us = 60'000'000;

}  // namespace

short WaitSource::wait_events() const { return POLLIN; }

bool PollWaiter::still_added(const WaitSource* source) const {
    return std::find(sources.begin(), sources.end(), source) != sources.end();
}

void PollWaiter::add(WaitSource& source) {
    if (!still_added(&source)) sources.push_back(&source);
}

void PollWaiter::remove(WaitSource& source) { std::erase(sources, &source); }

void PollWaiter::poll_sources(uint64_t timeout_us, bool wake_on_pending) {
    // A copy, so that a source may add or remove sources while it gathers.
    polled = sources;
    fds.clear();
    fd_index.assign(polled.size(), -1);
    bool pending = false;
    uint64_t limit_us = std::min(timeout_us, longest_poll_us);
    for (WaitSource* source : polled) source->flush_output();
    for (size_t i = 0; i < polled.size(); ++i) {
        pending = pending || (wake_on_pending && polled[i]->input_pending());
        if (const int within = polled[i]->wake_within_ms(); within >= 0)
            limit_us = std::min(limit_us, uint64_t{1000} * static_cast<uint64_t>(within));
        const int fd = polled[i]->wait_fd();
        if (fd < 0) continue;
        fd_index[i] = static_cast<int>(fds.size());
        fds.push_back({fd, polled[i]->wait_events(), 0});
    }
    if (pending) limit_us = 0;
    const timespec timeout{static_cast<time_t>(limit_us / 1'000'000), static_cast<long>(limit_us % 1'000'000 * 1000)};
    // An interrupted poll (a signal such as a window resize) ends the wait early; the
    // sources then look for input themselves, which is harmless.
    if (ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0)
        for (pollfd& p : fds) p.revents = 0;
    for (size_t i = 0; i < polled.size(); ++i) {
        if (!still_added(polled[i])) continue;
        polled[i]->gather(fd_index[i] < 0 ? 0 : fds[static_cast<size_t>(fd_index[i])].revents);
    }
}

void PollWaiter::wait(uint32_t timeout_ms) { poll_sources(uint64_t{1000} * timeout_ms, true); }

// Input gathered meanwhile stays with its source until the machine next takes it.
void PollWaiter::sleep(uint32_t ms) {
    const uint64_t length_us = uint64_t{1000} * ms;
    const uint64_t start = monotonic_now_us();
    const uint64_t owed = start - last_sleep_end_us < length_us ? std::min(overslept_us, length_us) : 0;
    const uint64_t end = start + length_us - owed;
    uint64_t now = start;
    for (; now < end; now = monotonic_now_us()) poll_sources(end - now, false);
    last_sleep_end_us = now;
    overslept_us = now - end;
}

}  // namespace posix
