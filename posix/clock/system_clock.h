#pragma once
#include "pc/backend/clock.h"

namespace posix {

// The system's monotonic clock: for delays and deadlines, never going back.
uint64_t monotonic_now_ms();
uint64_t monotonic_now_us();

// The machine's clock from the system: local wall-clock time, monotonic time for delays.
class SystemClock final : public pc::backend::Clock {
public:
    pc::backend::DateTime now() override;
    uint64_t monotonic_ms() override;

private:
    // The local time of the second last read: a program reads the clock several times a
    // second, and within a minute only the seconds change.
    long long local_second = -1;
    pc::backend::DateTime local_time;
};

}  // namespace posix
