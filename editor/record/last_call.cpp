#include "editor/record/last_call.h"

std::string last_call_text(uint16_t month, uint16_t day, uint16_t year) {
    return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

std::string last_call_text(const UserRecord& r) {
    return last_call_text(r.last_call_month.get(), r.last_call_day.get(), r.last_call_year.get());
}
