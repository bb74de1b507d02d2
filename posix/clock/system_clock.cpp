#include "posix/clock/system_clock.h"

#include <ctime>

namespace posix {

pc::backend::DateTime SystemClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long long later = ts.tv_sec - local_second;
    if (later > 0 && local_second >= 0 && local_time.second + later < 60) {
        // Within the minute only the second moves: the offset from UTC changes on the minute.
        local_time.second = static_cast<uint8_t>(local_time.second + later);
        local_second = ts.tv_sec;
    } else if (later != 0) {
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        local_time.year = static_cast<uint16_t>(local.tm_year + 1900);
        local_time.month = static_cast<uint8_t>(local.tm_mon + 1);
        local_time.day = static_cast<uint8_t>(local.tm_mday);
        local_time.day_of_week = static_cast<uint8_t>(local.tm_wday);
        local_time.hour = static_cast<uint8_t>(local.tm_hour);
        local_time.minute = static_cast<uint8_t>(local.tm_min);
        // A leap second shows as the last second of its minute, as a DOS clock would.
        local_time.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
        local_second = ts.tv_sec;
    }
    pc::backend::DateTime t = local_time;
    t.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10'000'000);
    return t;
}

uint64_t monotonic_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

uint64_t monotonic_now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

uint64_t SystemClock::monotonic_ms() { return monotonic_now_ms(); }

}  // namespace posix
