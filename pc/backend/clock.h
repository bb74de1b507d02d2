#pragma once
#include <cstdint>

namespace pc::backend {

struct DateTime {
    uint16_t year = 1980;
    uint8_t month = 1, day = 1, day_of_week = 0;  // day_of_week: 0 = Sunday
    uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() = 0;           // local wall-clock time
    virtual uint64_t monotonic_ms() = 0;  // for delays; never goes back
};

}  // namespace pc::backend
