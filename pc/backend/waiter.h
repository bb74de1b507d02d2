#pragma once
#include <cstdint>

namespace pc::backend {

// The host's idle wait: block in one poll on every input (console, keyboard file, lines)
// until one has something or the timeout passes.
class Waiter {
public:
    virtual ~Waiter() = default;
    virtual void wait(uint32_t timeout_ms) = 0;
};

}  // namespace pc::backend
