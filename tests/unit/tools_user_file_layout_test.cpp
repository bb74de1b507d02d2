/*
 * Feeds user_file_layout a size and a callback that hands over the first bytes, and checks the
 * verdict, its reason and whether the callback was used. Everything rests on 570310, the smallest
 * size that is whole records of both layouts: 535 * 1066 = 533 * 1070. Below it the size alone
 * decides; at it or a multiple of it the sampled records do. The first test walks through sizes,
 * the second holds the size at 570310 and alters single fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/tools_players.h"
#include "tools/user_file_layout.h"

// The layout a user file has, from its size and, where both layouts fit it, its records.
namespace {

using test::bytes_of;
using test::player;

// Players of either layout: the old one's record is the new one's first 1066 bytes, the
// message pointer then standing where the old layout kept its dropped block.
std::string players(int count, size_t record_size) {
    // Months run 1 to 12, days 1 to 31 and both aliases are short, so every record reads as
    // plausible until a test alters it.
    std::string bytes;
    for (int n = 0; n < count; ++n)
        bytes += bytes_of(player(n % 2 ? "Nightjar" : "Sable", {uint16_t(n % 12 + 1), uint16_t(n % 31 + 1), 1995}))
                     .substr(0, record_size);
    return bytes;
}
// Read as 1070-byte records, these slip by 4 bytes per record. The first still looks right, but
// the second one's month is read at 1070 + 1041 = 2111, which is offset 1045 of the second old
// record: its year, 1995, and no month.
std::string old_players(int count) { return players(count, 1066); }
std::string new_players(int count) { return players(count, 1070); }

TEST(UserFileLayout, TheSizeAndWhereItLeavesThatOpenTheRecordsDecide) {
    // An empty file fits both layouts, yet counts as previous without a read. Two old records and
    // 8 bytes make 2140, which is 2 * 1070, so the size calls them current although the records
    // are old. Zero bytes give month 0, so the new reading fails and the verdict is previous.
    const struct {
        const char* what;
        std::string contents;
        UserFileLayout layout;
        bool contents_read;
        const char* reason;  // a part of it
    } cases[] = {
        {"empty", "", UserFileLayout::previous, false, ""},
        {"one old record", old_players(1), UserFileLayout::previous, false, ""},
        {"two old records", old_players(2), UserFileLayout::previous, false, ""},
        {"two new records cut to 2132 bytes", new_players(2).substr(0, 2132), UserFileLayout::previous, false, ""},
        {"one new record", new_players(1), UserFileLayout::current, false,
         "is already in the current layout: its 1070 bytes make whole 1070-byte records, not whole 1066-byte ones"},
        {"two new records", new_players(2), UserFileLayout::current, false,
         "is already in the current layout: its 2140 bytes make whole 1070-byte records"},
        {"two old records and 8 bytes", old_players(2) + std::string(8, '\0'), UserFileLayout::current, false,
         "2140 bytes make whole 1070-byte records"},
        {"an old record and a byte", old_players(1) + "x", UserFileLayout::unknown, false,
         "is 1067 bytes, not a whole number of 1066-byte records"},
        {"570310 bytes of old records", old_players(535), UserFileLayout::previous, true, ""},
        {"570310 bytes of new records", new_players(533), UserFileLayout::current, true,
         "is already in the current layout: its 570310 bytes make whole records of both layouts, and they read as "
         "1070-byte records"},
        {"570310 bytes that read as neither", std::string(570310, '\0'), UserFileLayout::previous, true, ""},
        {"1140620 bytes of new records", new_players(1066), UserFileLayout::current, true, "1140620 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        // The span claims layout_sample_bytes whatever the length of contents, so a call for one
        // of the short cases would expose memory past its end; `asked` shows that none is made.
        const LayoutVerdict verdict = user_file_layout(c.contents.size(), [&] {
            ++asked;
            return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.contents.data()), layout_sample_bytes);
        });
        EXPECT_EQ(verdict.layout, c.layout);
        EXPECT_EQ(asked, c.contents_read ? 1 : 0) << "the records are read only where the size leaves it open";
        // Only the previous layout goes without a reason; unknown carries one just as current
        // does.
        if (c.layout == UserFileLayout::previous) {
            EXPECT_EQ(verdict.reason, "");
        } else {
            EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << verdict.reason;
        }
    }
}

// Of a file of new records that fits both layouts, one field that the game never writes so,
// in any record of the sample, makes the new reading implausible, and the file is left to
// the conversion; past the sample nothing is read.
TEST(UserFileLayout, EachFieldOfEachSampledRecordCountsInTheNewReading) {
    // Offset 512 is the alias's length byte, and 1041, 1043 and 1045 are the month, day and year,
    // low byte first: {0x0F, 0x27} is 0x270F, or 9999. Each limit is tried on both sides. Record 3
    // is dated in month 4, so "day 31" passing shows that the day is held to 1 to 31 whatever the
    // month.
    const struct {
        const char* what;
        size_t record, offset;
        std::vector<uint8_t> bytes;
        UserFileLayout layout;
    } cases[] = {
        {"as written", 0, 0, {}, UserFileLayout::current},
        {"an alias of 15 characters", 3, 512, {15}, UserFileLayout::previous},
        {"an alias of 14", 3, 512, {14}, UserFileLayout::current},
        {"month 0", 3, 1041, {0, 0}, UserFileLayout::previous},
        {"month 13", 3, 1041, {13, 0}, UserFileLayout::previous},
        {"month 12", 3, 1041, {12, 0}, UserFileLayout::current},
        {"day 0", 3, 1043, {0, 0}, UserFileLayout::previous},
        {"day 32", 3, 1043, {32, 0}, UserFileLayout::previous},
        {"day 31", 3, 1043, {31, 0}, UserFileLayout::current},
        {"year 999", 3, 1045, {0xE7, 0x03}, UserFileLayout::previous},
        {"year 10000", 3, 1045, {0x10, 0x27}, UserFileLayout::previous},
        {"year 9999", 3, 1045, {0x0F, 0x27}, UserFileLayout::current},
        {"month 0 in the first record", 0, 1041, {0, 0}, UserFileLayout::previous},
        {"month 0 in the last sampled record", layout_sample_records - 1, 1041, {0, 0}, UserFileLayout::previous},
        {"month 0 past the sample", layout_sample_records, 1041, {0, 0}, UserFileLayout::current},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case so that no alteration carries over; with any count that is not
        // a multiple of 533 the size would decide and the altered bytes would go unread.
        std::string contents = new_players(533);
        for (size_t i = 0; i < c.bytes.size(); ++i)
            contents[c.record * 1070 + c.offset + i] = static_cast<char>(c.bytes[i]);
        const LayoutVerdict verdict = user_file_layout(contents.size(), [&] {
            return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(contents.data()), layout_sample_bytes);
        });
        EXPECT_EQ(verdict.layout, c.layout);
    }
}

}  // namespace
