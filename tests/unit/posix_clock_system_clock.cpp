/*
 * Brackets one clock reading between two calls of time() and turns its local fields back into a
 * time_t, which has to land between them.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "posix/clock/system_clock.h"

namespace {

TEST(SystemClock, NowIsLocalWallClockTime) {
    posix::SystemClock clock;
    const time_t before = time(nullptr);
    const pc::backend::DateTime t = clock.now();
    const time_t after = time(nullptr);
    tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    // With -1 mktime works out daylight saving itself; it also fills in tm_wday for the weekday
    // check.
    local.tm_isdst = -1;
    const time_t shown = mktime(&local);
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);
    EXPECT_EQ(t.day_of_week, local.tm_wday);
    EXPECT_LT(t.hundredths, 100);
}

}  // namespace
