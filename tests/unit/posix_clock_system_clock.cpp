#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "posix/clock/system_clock.h"

namespace {

// The system's time as the clock reads it: time() may lag a tick behind.
time_t system_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

TEST(SystemClock, NowIsLocalWallClockTime) {
    posix::SystemClock clock;
    const time_t before = system_seconds();
    const pc::backend::DateTime t = clock.now();
    const time_t after = system_seconds();
    tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;
    const time_t shown = mktime(&local);
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);
    EXPECT_EQ(t.day_of_week, local.tm_wday);
    EXPECT_LT(t.hundredths, 100);
}

// Many reads a second: each gives the time of day as it is then, across the turn of a second
// too, never going back.
TEST(SystemClock, ReadsWithinASecondAndAcrossItsTurnKeepTime) {
    posix::SystemClock clock;
    const auto hundredths_of_day = [](const pc::backend::DateTime& t) {
        return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    };
    const pc::backend::DateTime first = clock.now();
    int last = hundredths_of_day(first);
    pc::backend::DateTime t = first;
    const time_t give_up = system_seconds() + 3;
    while (t.second == first.second && system_seconds() < give_up) {
        t = clock.now();
        const int now = hundredths_of_day(t);
        if (now >= last)
            last = now;
        else
            ADD_FAILURE() << "went back from " << last << " to " << now;
    }
    ASSERT_NE(t.second, first.second) << "the second never turned";
    const time_t system = system_seconds();
    tm local{};
    localtime_r(&system, &local);
    constexpr int day = 24 * 3600;
    const int apart = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec - last / 100 + day) % day;
    EXPECT_LE(std::min(apart, day - apart), 1) << "the new second is not the system's";
}

}  // namespace
