#include "posix/host_waiter.h"

#include <algorithm>
#include <poll.h>
#include <vector>

#include "posix/system_clock.h"

namespace posix {
namespace {

std::vector<WaitSource*> sources;

// Kept between waits so that a wait allocates nothing.
std::vector<WaitSource*> polled;
std::vector<pollfd> fds;
std::vector<int> fd_index;  // per polled source: its entry in fds, or -1

bool still_added(const WaitSource* source) {
    return std::find(sources.begin(), sources.end(), source) != sources.end();
}

}  // namespace

short WaitSource::wait_events() const { return POLLIN; }

void add_wait_source(WaitSource& source) {
    if (!still_added(&source)) sources.push_back(&source);
}

void remove_wait_source(WaitSource& source) { std::erase(sources, &source); }

namespace {

// One poll on every source. Pending input ends it at once only when the machine is about
// to take it (an idle wait), not in a delay.
void poll_sources(uint32_t timeout_ms, bool wake_on_pending) {
    // A copy, so that a source may add or remove sources while it gathers.
    polled = sources;
    fds.clear();
    fd_index.assign(polled.size(), -1);
    bool pending = false;
    uint32_t limit = std::min<uint32_t>(timeout_ms, 60'000);
    for (WaitSource* source : polled) source->flush_output();
    for (size_t i = 0; i < polled.size(); ++i) {
        pending = pending || (wake_on_pending && polled[i]->input_pending());
        if (const int within = polled[i]->wake_within_ms(); within >= 0)
            limit = std::min(limit, static_cast<uint32_t>(within));
        const int fd = polled[i]->wait_fd();
        if (fd < 0) continue;
        fd_index[i] = static_cast<int>(fds.size());
        fds.push_back({fd, polled[i]->wait_events(), 0});
    }
    const int timeout = pending ? 0 : static_cast<int>(limit);
    // An interrupted poll (a signal such as a window resize) ends the wait early; the
    // sources then look for input themselves, which is harmless.
    if (poll(fds.data(), fds.size(), timeout) < 0)
        for (pollfd& p : fds) p.revents = 0;
    for (size_t i = 0; i < polled.size(); ++i) {
        if (!still_added(polled[i])) continue;
        polled[i]->gather(fd_index[i] < 0 ? 0 : fds[static_cast<size_t>(fd_index[i])].revents);
    }
}

}  // namespace

void HostWaiter::wait(uint32_t timeout_ms) { poll_sources(timeout_ms, true); }

// Input gathered meanwhile stays with its source until the machine next takes it.
void HostWaiter::sleep(uint32_t ms) {
    const uint64_t end = monotonic_now_ms() + ms;
    for (uint64_t now = monotonic_now_ms(); now < end; now = monotonic_now_ms())
        poll_sources(static_cast<uint32_t>(end - now), false);
}

}  // namespace posix
