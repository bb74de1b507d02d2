#pragma once
#include <cstdint>

namespace pc::backend {

// The host's idle wait: block in one poll on every input (console, keyboard file, lines)
// until one has something or the timeout passes.
class Waiter {
public:
    virtual ~Waiter() = default;
    virtual void wait(uint32_t timeout_ms) = 0;
    // A timed delay of the program: the whole time passes, while the lines keep sending what
    // they hold and gathering what arrives, and keys are kept for later.
    virtual void sleep(uint32_t ms) = 0;
};

}  // namespace pc::backend
