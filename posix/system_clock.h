#pragma once
#include "pc/backend/clock.h"

namespace posix {

// Milliseconds of the system's monotonic clock: for delays and deadlines, never going back.
uint64_t monotonic_now_ms();

// The machine's clock from the system: local wall-clock time, monotonic time for delays.
class SystemClock final : public pc::backend::Clock {
public:
    pc::backend::DateTime now() override;
    uint64_t monotonic_ms() override;
};

}  // namespace posix
