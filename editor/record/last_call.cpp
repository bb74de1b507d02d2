#include "editor/record/last_call.h"

#include <charconv>

std::string last_call_text(uint16_t month, uint16_t day, uint16_t year) {
    // Put together in place: a purge names up to 32,767 players with it.
    char text[3 * 5 + 2];
    char* const last = text + sizeof text;
    char* end = std::to_chars(text, last, month).ptr;
    *end++ = '/';
    end = std::to_chars(end, last, day).ptr;
    *end++ = '/';
    end = std::to_chars(end, last, year).ptr;
    return {text, end};
}

std::string last_call_text(const UserRecord& r) {
    return last_call_text(r.last_call_month.get(), r.last_call_day.get(), r.last_call_year.get());
}
