#pragma once
#include <poll.h>
#include <cstdint>
#include <vector>

#include "pc/backend/waiter.h"

namespace posix {

// An input of the host that the idle wait polls: the console's terminal, a keyboard FIFO,
// and later the descriptors behind the serial lines.
class WaitSource {
public:
    virtual ~WaitSource() = default;
    // The descriptor to poll, or -1 when there is none right now.
    virtual int wait_fd() const = 0;
    // The poll events wanted on it (POLLIN unless the source says otherwise).
    virtual short wait_events() const;
    // Input already gathered that the machine will take at once: the next wait must not block.
    virtual bool input_pending() const { return false; }
    // A source whose news no descriptor tells (modem lines): the longest a wait may block
    // before it gathers again, or -1 when its descriptor tells it all.
    virtual int wake_within_ms() const { return -1; }
    // Before every wait: hand held output to the system, so that it leaves before the host
    // blocks.
    virtual void flush_output() {}
    // After every wait, with what the poll reported for the descriptor (0: nothing).
    virtual void gather(short revents) = 0;
};

// The idle wait: one poll on every source's descriptor, then each source gathers what is
// ready. It blocks for the whole timeout unless input arrives or a source has some pending.
//
// The waiter holds its sources by reference, as whoever made them hands them over: each is
// removed before it goes away, and the waiter outlives every source still added.
class PollWaiter final : public pc::backend::Waiter {
public:
    PollWaiter() = default;
    PollWaiter(const PollWaiter&) = delete;
    PollWaiter& operator=(const PollWaiter&) = delete;

    // Sources poll in the order they were added; adding one twice keeps it once. A source
    // may add or remove sources while it gathers.
    void add(WaitSource& source);
    void remove(WaitSource& source);

    void wait(uint32_t timeout_ms) override;
    void sleep(uint32_t ms) override;

private:
    bool still_added(const WaitSource* source) const;
    // One poll on every source. Pending input ends it at once only when the machine is
    // about to take it (an idle wait), not in a delay.
    void poll_sources(uint64_t timeout_us, bool wake_on_pending);

    std::vector<WaitSource*> sources;

    // Kept between waits so that a wait allocates nothing.
    std::vector<WaitSource*> polled;
    std::vector<pollfd> fds;
    std::vector<int> fd_index;  // per polled source: its entry in fds, or -1

    // A delay that follows the last one within its own length takes off what that one
    // overslept (timer slack, a busy machine), so that a run of short delays keeps the pace
    // of their sum.
    uint64_t last_sleep_end_us = 0;
    uint64_t overslept_us = 0;
};

}  // namespace posix
