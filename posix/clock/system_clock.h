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
};

}  // namespace posix
