#include "tools/user_file_layout.h"

#include <cstring>
#include <numeric>

#include "tools/old_user_record.h"

namespace {

// The smallest size, past 0, that holds whole records of both layouts.
constexpr uint64_t both_layouts = std::lcm(uint64_t{old_user_record_size}, uint64_t{user_record_size});
static_assert(both_layouts > layout_sample_bytes, "a file the size leaves open has the whole sample");

// What the game writes into every record: an alias within its capacity and a last call that
// is a date of four-digit year. The other texts' length bytes can hold no wrong value, and
// letters outside their sets are the game's own.
template <class Record>
bool plausible(const Record& r) {
    const uint16_t month = r.last_call_month.get(), day = r.last_call_day.get(), year = r.last_call_year.get();
    return r.alias.length <= r.alias.capacity() && month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1000 &&
           year <= 9999;
}

// Every whole record of the sample, read as records of this layout, is plausible.
template <class Record>
bool reads_as(std::span<const uint8_t> sample) {
    Record r;
    for (size_t at = 0; at + sizeof r <= sample.size(); at += sizeof r) {
        std::memcpy(static_cast<void*>(&r), sample.data() + at, sizeof r);
        if (!plausible(r)) return false;
    }
    return true;
}

}  // namespace

LayoutVerdict user_file_layout(uint64_t size, const std::function<std::span<const uint8_t>()>& first_bytes) {
    const std::string bytes = std::to_string(size);
    const bool whole_old = size % old_user_record_size == 0, whole_new = size % user_record_size == 0;
    if (!whole_old && !whole_new)
        return {UserFileLayout::unknown,
                "is " + bytes +
                    " bytes, not a whole number of 1066-byte records: it is not a user file of the previous layout"};
    if (!whole_old)
        return {UserFileLayout::current, "is already in the current layout: its " + bytes +
                                             " bytes make whole 1070-byte records, not whole 1066-byte ones, so it "
                                             "was converted before"};
    if (size == 0 || !whole_new) return {UserFileLayout::previous, ""};
    const std::span<const uint8_t> sample = first_bytes();
    if (reads_as<UserRecord>(sample) && !reads_as<OldUserRecord>(sample))
        return {UserFileLayout::current, "is already in the current layout: its " + bytes +
                                             " bytes make whole records of both layouts, and they read as 1070-byte "
                                             "records, not as 1066-byte ones, so it was converted before"};
    return {UserFileLayout::previous, ""};
}
