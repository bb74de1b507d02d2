/*
 * Pins the byte layout of UserRecord by copying raw 1070-byte images in and out with memcpy. One
 * image with known values at fixed offsets serves both directions: reading fields from bytes, and
 * changing fields and comparing the bytes. The remaining tests cover how texts are cut and
 * compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editor/record/user_record.h"

namespace {

// A 1070-byte record as the game writes it, every field at its offset.
std::vector<uint8_t> game_record() {
    std::vector<uint8_t> b(user_record_size);
    // The filler varies with the position, so a copy or field shifted by a byte or two shows up
    // where constant filler would hide it.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0xA0 + i % 7);  // bytes after texts
    // A text is a length byte followed by its characters, with no terminator. Bytes after the
    // characters keep the filler.
    const auto text = [&](size_t at, const char* s) {
        b[at] = static_cast<uint8_t>(std::strlen(s));
        std::memcpy(&b[at + 1], s, std::strlen(s));
    };
    text(0, "MARTHA");
    text(256, "QUELLING");
    text(512, "Nightjar");
    b[527] = 'F';
    b[528] = 'S';
    text(529, "Duluth");
    text(785, "MN");
    b[1041] = 7, b[1042] = 0;        // month
    b[1043] = 4, b[1044] = 0;        // day
    b[1045] = 0xCB, b[1046] = 0x07;  // 1995
    // The low byte comes first, so these two read back as 0x2211.
    b[1047] = 0x11, b[1048] = 0x22;  // extra word of the group
    for (int i = 0; i < 8; ++i) b[1049 + i] = static_cast<uint8_t>(0x30 + i);
    b[1057] = 0x5A;
    b[1058] = 'M';
    b[1059] = 0x5B;
    b[1060] = 0xFF, b[1061] = 0xFF, b[1062] = 0xFF, b[1063] = 0xFF;  // -1
    b[1064] = 0x34, b[1065] = 0x12;
    b[1066] = 1, b[1067] = 2, b[1068] = 3, b[1069] = 4;
    return b;
}

TEST(UserRecordTest, EveryFieldReadsFromItsOffset) {
    const std::vector<uint8_t> bytes = game_record();
    UserRecord r;
    std::memcpy(&r, bytes.data(), bytes.size());

    EXPECT_EQ(r.first_name.view(), "MARTHA");
    EXPECT_EQ(r.last_name.view(), "QUELLING");
    EXPECT_EQ(r.alias.view(), "Nightjar");
    EXPECT_EQ(r.gender, 'F');
    EXPECT_EQ(r.preference, 'S');
    EXPECT_EQ(r.city.view(), "Duluth");
    EXPECT_EQ(r.state.view(), "MN");
    EXPECT_EQ(r.last_call_month.get(), 7);
    EXPECT_EQ(r.last_call_day.get(), 4);
    EXPECT_EQ(r.last_call_year.get(), 1995);
    EXPECT_EQ(r.last_call_extra.get(), 0x2211);
    EXPECT_EQ(r.opaque_group[0], 0x30);
    EXPECT_EQ(r.opaque_group[7], 0x37);
    EXPECT_EQ(r.opaque_byte_1, 0x5A);
    EXPECT_EQ(r.marital_status, 'M');
    EXPECT_EQ(r.opaque_byte_2, 0x5B);
    EXPECT_EQ(r.message_pointer.get(), -1);
    EXPECT_EQ(r.opaque_word[0], 0x34);
    EXPECT_EQ(r.opaque_word[1], 0x12);
    EXPECT_EQ(r.appended_block[3], 4);
}

TEST(UserRecordTest, EditedFieldsLandAtTheirOffsetsAndEverythingElseIsCarried) {
    std::vector<uint8_t> bytes = game_record();
    UserRecord r;
    std::memcpy(&r, bytes.data(), bytes.size());

    r.first_name = "PRISCILLA";
    r.last_call_year.set(1950);
    r.message_pointer.set(0x01020304);
    r.state = "GA";

    std::vector<uint8_t> out(user_record_size);
    std::memcpy(out.data(), &r, out.size());

    std::vector<uint8_t> expected = bytes;
    // The name grows from 6 to 9 characters, so the length byte changes and three filler bytes are
    // overwritten; the filler after them must survive.
    expected[0] = 9;
    std::memcpy(&expected[1], "PRISCILLA", 9);
    expected[785] = 2;
    std::memcpy(&expected[786], "GA", 2);
    // 1950 is 0x079E, stored low byte first.
    expected[1045] = 0x9E, expected[1046] = 0x07;
    expected[1060] = 4, expected[1061] = 3, expected[1062] = 2, expected[1063] = 1;
    EXPECT_EQ(out, expected);
}

TEST(UserRecordTest, TextsLongerThanTheFieldAreCut) {
    UserRecord r{};
    // alias starts at 512 with its length byte and holds 14 characters, up to 526. A fifteenth,
    // 'O', would land on gender at 527, which starts as zero here.
    r.alias = "ABCDEFGHIJKLMNOPQRST";
    EXPECT_EQ(r.alias.view(), "ABCDEFGHIJKLMN");
    EXPECT_EQ(r.gender, 0) << "the cut text must not spill into the next field";
}

TEST(UserRecordTest, TextsCompareWithoutTheBytesAfterThem) {
    UserRecord a{}, b{};
    // Different filler makes the raw bytes differ after the same text is assigned, so equality
    // must go by length and characters. A memcmp of two texts is no substitute for ==.
    std::memset(a.alias.chars, 'x', sizeof a.alias.chars);
    std::memset(b.alias.chars, 'y', sizeof b.alias.chars);
    a.alias = "Moth";
    b.alias = "Moth";
    EXPECT_TRUE(a.alias == b.alias);
    EXPECT_NE(std::memcmp(&a.alias, &b.alias, sizeof a.alias), 0);
}

}  // namespace
