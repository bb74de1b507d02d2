/*
 * Lays a stored user record directly over memory, so that a whole record is read or written in one
 * piece without converting fields. Integers are decoded only through get and set. The assertions
 * at the end stop the build when a size, offset or alignment drifts from the file's layout.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/counted_string.h"

// One player of users.dat, byte for byte as the game writes it. Multi-byte integers are
// little-endian in the file; they are kept as bytes here so that the layout is exact on
// any host and the fields this system does not interpret pass through untouched.

struct LittleEndian16 {
    uint8_t bytes[2] = {};
    // The second byte is the high one: CF 07 gives 0x07CF, which is 1999.
    uint16_t get() const { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
    void set(uint16_t v) {
        bytes[0] = static_cast<uint8_t>(v);
        bytes[1] = static_cast<uint8_t>(v >> 8);
    }
};

struct LittleEndian32 {
    uint8_t bytes[4] = {};
    int32_t get() const {
        // Each byte is widened to unsigned first, so that shifting the top byte by 24 cannot run
        // into a sign bit; four FF bytes give -1.
        return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                    uint32_t{bytes[3]} << 24);
    }
    void set(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
    }
};

// The order and the sizes are the file format. A counted string takes its capacity plus one byte,
// so alias starts at 512 and gender follows at 527.
struct UserRecord {
    rt::CountedString<255> first_name;
    rt::CountedString<255> last_name;
    rt::CountedString<14> alias;
    char gender;
    char preference;
    rt::CountedString<255> city;
    rt::CountedString<255> state;
    LittleEndian16 last_call_month;
    LittleEndian16 last_call_day;
    LittleEndian16 last_call_year;
    LittleEndian16 last_call_extra;
    uint8_t opaque_group[8];
    uint8_t opaque_byte_1;
    char marital_status;
    uint8_t opaque_byte_2;
    LittleEndian32 message_pointer;
    uint8_t opaque_word[2];
    uint8_t appended_block[4];
};

constexpr uint16_t user_record_size = 1070;

// The user file, in the current directory.
inline constexpr const char* user_file_name = "users.dat";

static_assert(sizeof(UserRecord) == user_record_size);
// Records move to and from the file as raw bytes, which needs a trivially copyable type.
static_assert(std::is_trivially_copyable_v<UserRecord>);
// Alignment 1 keeps padding out, though fields start at odd offsets such as 527 and 785.
static_assert(alignof(UserRecord) == 1);
static_assert(offsetof(UserRecord, first_name) == 0);
static_assert(offsetof(UserRecord, last_name) == 256);
static_assert(offsetof(UserRecord, alias) == 512);
static_assert(offsetof(UserRecord, gender) == 527);
static_assert(offsetof(UserRecord, preference) == 528);
static_assert(offsetof(UserRecord, city) == 529);
static_assert(offsetof(UserRecord, state) == 785);
static_assert(offsetof(UserRecord, last_call_month) == 1041);
static_assert(offsetof(UserRecord, last_call_day) == 1043);
static_assert(offsetof(UserRecord, last_call_year) == 1045);
static_assert(offsetof(UserRecord, last_call_extra) == 1047);
static_assert(offsetof(UserRecord, opaque_group) == 1049);
static_assert(offsetof(UserRecord, opaque_byte_1) == 1057);
static_assert(offsetof(UserRecord, marital_status) == 1058);
static_assert(offsetof(UserRecord, opaque_byte_2) == 1059);
static_assert(offsetof(UserRecord, message_pointer) == 1060);
static_assert(offsetof(UserRecord, opaque_word) == 1064);
static_assert(offsetof(UserRecord, appended_block) == 1066);
