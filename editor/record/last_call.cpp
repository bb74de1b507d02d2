#include "editor/record/last_call.h"

#include <charconv>

namespace {

// Appends a number in place: a purge names up to 32,767 players' last calls.
void append_number(std::string& text, uint16_t n) {
    char digits[8];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n);
    text.append(digits, end.ptr);
}

}  // namespace

std::string last_call_text(uint16_t month, uint16_t day, uint16_t year) {
    std::string text;
    append_number(text, month);
    text += '/';
    append_number(text, day);
    text += '/';
    append_number(text, year);
    return text;
}

std::string last_call_text(const UserRecord& r) {
    return last_call_text(r.last_call_month.get(), r.last_call_day.get(), r.last_call_year.get());
}
