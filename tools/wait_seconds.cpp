#include "tools/wait_seconds.h"

#include <algorithm>
#include <cstdint>

#include "pc/idle.h"
#include "pc/interrupts.h"

namespace {

constexpr uint32_t look_interval_ms = 100;

struct ClockSeconds {
    int second;
    int hundredths;
};

ClockSeconds time_of_day() {
    pc::Registers r;
    r.ax.set_hi(0x2C);
    pc::intr(0x21, r);
    return {r.dx.hi(), r.dx.lo()};
}

}  // namespace

void wait_seconds(int n) {
    const int s0 = time_of_day().second;
    for (;;) {
        const ClockSeconds now = time_of_day();
        const int s = now.second < s0 ? now.second + 60 : now.second;
        if (s - s0 >= n) return;
        // Waking just after the next boundary keeps the wait as long as counting allows.
        const auto to_boundary = static_cast<uint32_t>(10 * (100 - now.hundredths));
        pc::delay_ms(std::min(look_interval_ms, to_boundary));
    }
}
