#pragma once
#include "pc/backend/clock.h"

namespace posix {

// The machine's clock from the system: local wall-clock time, monotonic time for delays.
class SystemClock final : public pc::backend::Clock {
public:
    pc::backend::DateTime now() override;
    uint64_t monotonic_ms() override;
};

}  // namespace posix
