#include "tools/wait_seconds.h"

#include <cstdint>

#include "pc/host.h"
#include "pc/interrupts.h"

namespace {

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
        // One look per boundary, just after it, keeps the wait as long as counting allows
        // and wakes the program no more often than that.
        pc::delay_ms(static_cast<uint32_t>(10 * (100 - now.hundredths)));
    }
}
