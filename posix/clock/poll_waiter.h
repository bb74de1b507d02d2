#pragma once
#include <cstdint>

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

// Sources poll in the order they were added; a source removes itself before it goes away.
void add_wait_source(WaitSource& source);
void remove_wait_source(WaitSource& source);

// The idle wait: one poll on every source's descriptor, then each source gathers what is
// ready. It blocks for the whole timeout unless input arrives or a source has some pending.
class PollWaiter final : public pc::backend::Waiter {
public:
    void wait(uint32_t timeout_ms) override;
    void sleep(uint32_t ms) override;
};

}  // namespace posix
