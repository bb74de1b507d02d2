#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor/record/user_record.h"
#include "pc/backend/clock.h"

// Players for the batch programs' tests: every field the game gives meaning to filled, and
// bytes after the texts that a program must carry without looking at them.
namespace test {

struct Date {
    uint16_t month, day, year;
};

inline UserRecord player(const char* alias, Date last_call) {
    UserRecord r;
    std::memset(static_cast<void*>(&r), 0xA5, sizeof r);
    r.first_name = "MARTHA";
    r.last_name = "QUELLING";
    r.alias = alias;
    r.gender = 'F';
    r.preference = 'S';
    r.city = "Duluth";
    r.state = "MN";
    r.last_call_month.set(last_call.month);
    r.last_call_day.set(last_call.day);
    r.last_call_year.set(last_call.year);
    r.last_call_extra.set(0x2211);
    for (int i = 0; i < 8; ++i) r.opaque_group[i] = static_cast<uint8_t>(alias[0] + i);
    r.opaque_byte_1 = 0x5A;
    r.marital_status = 'M';
    r.opaque_byte_2 = 0x5B;
    r.message_pointer.set(-1);
    return r;
}

inline std::string bytes_of(const UserRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

inline std::string file_of(const std::vector<UserRecord>& records) {
    std::string bytes;
    for (const UserRecord& r : records) bytes += bytes_of(r);
    return bytes;
}

inline pc::backend::DateTime on(Date d) {
    pc::backend::DateTime t;
    t.year = d.year;
    t.month = static_cast<uint8_t>(d.month);
    t.day = static_cast<uint8_t>(d.day);
    t.hour = 12;
    return t;
}

}  // namespace test
