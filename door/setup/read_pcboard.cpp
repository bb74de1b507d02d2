#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_readers.h"
#include "door/setup/mbf_single.h"
#include "door/setup/setup_text.h"
#include "runtime/files.h"
#include "runtime/upper_case.h"

namespace {

constexpr uint16_t record_size = 128;
using Record = std::array<uint8_t, record_size>;

// Reads the one 128-byte record of the file; a shorter file stops the program with the
// run-time's error for reading past the end.
bool read_system_file(std::string_view name, Record& record) {
    rt::RecordFile file;
    rt::assign(file, door.drop_path.str() + std::string(name));
    if (rt::try_reset(file, record_size) != 0) return false;
    rt::read_record(file, record.data());
    rt::close(file);
    return true;
}

std::string_view bytes_at(const Record& record, size_t offset, size_t size) {
    return {reinterpret_cast<const char*>(record.data()) + offset, size};
}

// Truncated towards zero. Whole numbers below 2^52, which covers any count of seconds a BBS
// keeps, add up exactly in a double.
double seconds_at(const Record& record, size_t offset) {
    return std::trunc(
        mbf_single_to_double({record[offset], record[offset + 1], record[offset + 2], record[offset + 3]}));
}

// (A + B - C) / 60 to the nearest minute, halves away from zero. A caller whose time has run
// out gets 0 rather than the low byte of a negative count.
int16_t old_minutes_left(const Record& record) {
    const double minutes =
        std::round((seconds_at(record, 72) + seconds_at(record, 76) - seconds_at(record, 80)) / 60.0);
    if (minutes > 255.0) return 255;
    if (minutes < 0.0) return 0;
    return static_cast<int16_t>(minutes);
}

int32_t old_speed(char first, char second) {
    int32_t speed = 300;
    if (first == '1' && second == '2') speed = 1200;
    if (first == '2') speed = 2400;
    if (first == '4') speed = 4800;
    if (first == '9') speed = 9600;
    if (first == '1' && second == '9') speed = 19200;
    return speed;
}

bool blank(char c) { return c == ' ' || c == '\0'; }

// Padding off both ends, but never the last character of the name.
template <size_t N>
void clean_name(rt::CountedString<N>& name) {
    std::string_view text = name.view();
    while (text.size() > 1 && blank(text.front())) text.remove_prefix(1);
    while (text.size() > 1 && blank(text.back())) text.remove_suffix(1);
    name = rt::upper_case(rt::CountedString<N>(text));
}

}  // namespace

void read_pcboard_old() {
    door.security_level = 0;
    door.local_mode = false;
    Record record{};
    if (!read_system_file("PCBOARD.SYS", record)) fail_drop_file("Can't read system file PCBOARD.SYS", "PCBOARD.SYS");

    const SplitName name = split_name(bytes_at(record, 14, 25), true);
    door.user_first = name.first;
    door.user_last = name.last;

    const auto first = static_cast<char>(record[10]);
    door.connect_speed = old_speed(first, static_cast<char>(record[11]));
    if (first == 'L') door.local_mode = true;

    door.graphics_mode = record[57] == '0' ? graphics_plain : graphics_ansi_color;
    door.minutes_left = old_minutes_left(record);

    door.user_first = rt::upper_case(door.user_first);
    door.user_last = rt::upper_case(door.user_last);
}

void read_pcboard_new() {
    Record record{};
    if (!read_system_file("PCBoard.Sys", record))
        fail_drop_file("... Unable to open pcboard.sys file...", "PCBoard.Sys");

    door.user_first = bytes_at(record, 25, 15);
    const std::string_view full_name = bytes_at(record, 84, 25);
    const size_t space = full_name.find(' ');
    door.user_last = space == std::string_view::npos ? full_name : full_name.substr(space + 1);

    std::string_view speed = bytes_at(record, 13, 5);
    while (!speed.empty() && speed.back() == ' ') speed.remove_suffix(1);
    door.connect_speed = setup_number(speed);
    if (bytes_at(record, 18, 5) == "Local") door.connect_speed = 0;

    const auto port = static_cast<uint8_t>(setup_number(bytes_at(record, 125, 1)));
    door.com_port = door.connect_speed == 0 ? 0 : port;

    uint8_t code = record[11] == 'Y' ? 2 : 0;
    if (door.drop_kind == drop_pcb15 && (record[127] & 2)) code = 4;
    door.graphics_mode = static_cast<uint8_t>(code + 1);

    door.minutes_left = static_cast<int16_t>(record[109] | (record[110] << 8));
    door.security_level = 50;
    door.local_mode = door.connect_speed == 0 || door.com_port == 0;

    clean_name(door.user_first);
    clean_name(door.user_last);
}
