#pragma once
#include <cstdint>

// The sysop's status row and the caller's time limit.

struct ElapsedTime {
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
};

// The time from start to clock; a clock hour before the start hour has passed midnight once.
ElapsedTime elapsed_time(uint16_t clock_hour, uint16_t clock_minute, uint16_t clock_second, uint16_t start_hour,
                         uint16_t start_minute, uint16_t start_second);

// Minutes the caller has left by the DOS clock; a minute counts only once it has fully passed.
int16_t time_left();

void status_refresh();
// The row as status_refresh draws it, for the wait of the opened port's line for its
// caller: the time limit is first enforced at the first key wait, and a time already up
// shows as 0:00 meanwhile.
void status_refresh_before_call();
void toggle_help_line();
