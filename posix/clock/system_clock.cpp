/*
 * Turns the system's real-time clock into local calendar fields and its monotonic clock into plain
 * counts of milliseconds or microseconds. The monotonic counts are good only for differences
 * between each other, as their zero point has no relation to the calendar.
 */
#include "posix/clock/system_clock.h"

#include <ctime>

namespace posix {

pc::backend::DateTime SystemClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    pc::backend::DateTime t;
    // The C library counts years from 1900 and months from 0.
    t.year = static_cast<uint16_t>(local.tm_year + 1900);
    t.month = static_cast<uint8_t>(local.tm_mon + 1);
    t.day = static_cast<uint8_t>(local.tm_mday);
    t.day_of_week = static_cast<uint8_t>(local.tm_wday);
    t.hour = static_cast<uint8_t>(local.tm_hour);
    t.minute = static_cast<uint8_t>(local.tm_min);
    // A leap second shows as the last second of its minute, as a DOS clock would.
    t.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    // Truncation keeps this in 0 to 99: 987,654,321 ns gives 98.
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
