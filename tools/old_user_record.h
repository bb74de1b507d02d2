/*
 * Fixes the byte layout of an old user record, so that convert_main can read the file's bytes in
 * place as this struct and convert_record can copy fields by offset.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "editor/record/user_record.h"
#include "runtime/counted_string.h"

// One player of a user file of the previous layout: the fields of UserRecord up to
// opaque_byte_2 at the same offsets, then a block the current layout no longer has and the
// 16-bit word it keeps.
struct OldUserRecord {
    rt::CountedString<255> first_name;
    rt::CountedString<255> last_name;
    rt::CountedString<14> alias;
    char gender;
    char preference;
    rt::CountedString<255> city;
    rt::CountedString<255> state;
    // convert_record copies these four words as one 8-byte block, so they must stay adjacent and
    // in this order.
    LittleEndian16 last_call_month;
    LittleEndian16 last_call_day;
    LittleEndian16 last_call_year;
    LittleEndian16 last_call_extra;
    uint8_t opaque_group[8];
    uint8_t opaque_byte_1;
    char marital_status;
    uint8_t opaque_byte_2;
    // Never copied, but these four bytes keep opaque_word at 1064.
    uint8_t dropped_block[4];
    uint8_t opaque_word[2];
};

constexpr uint16_t old_user_record_size = 1066;

static_assert(sizeof(OldUserRecord) == old_user_record_size);
static_assert(std::is_trivially_copyable_v<OldUserRecord>);
// Alignment 1 rules out padding and lets a record start at any address in a read buffer.
static_assert(alignof(OldUserRecord) == 1);
// convert_record applies UserRecord's offsets to the old bytes too, so a shifted text field would
// be copied from the wrong place.
static_assert(offsetof(OldUserRecord, first_name) == 0);
static_assert(offsetof(OldUserRecord, last_name) == 256);
static_assert(offsetof(OldUserRecord, alias) == 512);
static_assert(offsetof(OldUserRecord, gender) == 527);
static_assert(offsetof(OldUserRecord, preference) == 528);
static_assert(offsetof(OldUserRecord, city) == 529);
static_assert(offsetof(OldUserRecord, state) == 785);
static_assert(offsetof(OldUserRecord, last_call_month) == 1041);
static_assert(offsetof(OldUserRecord, last_call_day) == 1043);
static_assert(offsetof(OldUserRecord, last_call_year) == 1045);
static_assert(offsetof(OldUserRecord, last_call_extra) == 1047);
static_assert(offsetof(OldUserRecord, opaque_group) == 1049);
static_assert(offsetof(OldUserRecord, opaque_byte_1) == 1057);
static_assert(offsetof(OldUserRecord, marital_status) == 1058);
static_assert(offsetof(OldUserRecord, opaque_byte_2) == 1059);
static_assert(offsetof(OldUserRecord, dropped_block) == 1060);
// The last field ends the record: 1064 + 2 = 1066.
static_assert(offsetof(OldUserRecord, opaque_word) == 1064);
