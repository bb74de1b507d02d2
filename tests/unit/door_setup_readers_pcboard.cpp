/*
 * Checks read_pcboard_old and read_pcboard_new, which take the caller's details from two different
 * 128-byte layouts of PCBOARD.SYS. A test builds a record over filler bytes, stores it in the
 * fixture's file system, runs the reader and compares the fields it left in the shared door state.
 * Values that a reader must overwrite are often set wrong beforehand, so a field left alone shows
 * as a failure. The two functions at the end give out complete sample records made by the same
 * builders.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "door/setup/door_state.h"
#include "door/setup/drop_readers.h"
#include "tests/support/case_names.h"
#include "tests/unit/door_setup_readers_fixture.h"

namespace {

using readers_test::screen_lines;

// Bytes the readers must not look at hold this, so that a wrong offset shows.
constexpr char filler = '\xA5';

std::string blank_record() { return std::string(128, filler); }

// Writes a field of exactly width characters: longer text is cut and shorter text filled with pad,
// so the record keeps its length and its other offsets. "A B" in a field of 25 becomes three
// characters and 22 pads. The field must end inside the record, or the string would grow.
void put(std::string& record, size_t offset, std::string_view bytes, size_t width, char pad) {
    std::string field(bytes.substr(0, width));
    field.resize(width, pad);
    record.replace(offset, width, field);
}

// Overwrites four bytes in place with the encoded value, low mantissa byte first and exponent
// last.
void put_mbf(std::string& record, size_t offset, double value) {
    const auto bytes = readers_test::mbf_bytes(value);
    for (size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<char>(bytes[i]);
}

// The old 128-byte layout: speed code at 10, name at 14, graphics at 57, times at 72, 76, 80.
std::string old_record(std::string_view speed, std::string_view name, char graphics, double a, double b, double c,
                       char pad = ' ') {
    std::string record = blank_record();
    put(record, 10, speed, 2, ' ');
    // The name takes bytes 14 to 38. Its pad is a parameter because the reader has to end a name
    // at NULs as well as at spaces.
    put(record, 14, name, 25, pad);
    record[57] = graphics;
    put_mbf(record, 72, a);
    put_mbf(record, 76, b);
    put_mbf(record, 80, c);
    return record;
}

// The defaults describe a remote caller on port 1 at 2400. Tests set just the members they vary by
// designated initialisers, which must follow the order of declaration here, so moving a member can
// stop them compiling.
struct NewRecord {
    char graphics = 'Y';
    std::string_view speed = "2400";
    // Five blanks mean a caller who is not marked as local; the text "Local" in this field marks
    // one who is.
    std::string_view local = "     ";
    std::string_view first = "ROBERT";
    std::string_view full = "ROBERT PAULSON";
    char pad = ' ';
    uint16_t minutes = 45;
    char port = '1';
    uint8_t flags = 0;
};

// The new 128-byte layout at the offsets the BBS writes it.
std::string new_record(const NewRecord& r) {
    std::string record = blank_record();
    record[11] = r.graphics;
    put(record, 13, r.speed, 5, ' ');
    put(record, 18, r.local, 5, ' ');
    put(record, 25, r.first, 15, r.pad);
    // This field ends at byte 108, right against the minutes at 109, so a wider name would be
    // overwritten by them.
    put(record, 84, r.full, 25, r.pad);
    // Low byte first: 0x1234 is stored as 0x34 at 109 and 0x12 at 110.
    record[109] = static_cast<char>(r.minutes & 0xFF);
    record[110] = static_cast<char>(r.minutes >> 8);
    record[125] = r.port;
    record[127] = static_cast<char>(r.flags);
    return record;
}

class PcboardOld : public readers_test::ReaderTest {
protected:
    // The base class sets up first, so the kind chosen here is the one in force when the test body
    // starts.
    void SetUp() override {
        ReaderTest::SetUp();
        door.drop_kind = drop_pcb12;
    }
    // Runs the reader over one record and checks that it closed the file. A failed ASSERT_EQ
    // leaves only this function, so the expectations of the calling test still run and may report
    // further failures.
    void read(const std::string& record) {
        fs.put("PCBOARD.SYS", record);
        ASSERT_EQ(run(read_pcboard_old), 0);
        EXPECT_EQ(fs.open_handles(), 0u);
    }
};

struct OldSpeedCase {
    std::string_view code;
    int32_t speed;
    bool local;
};

// The cases fit a rule on the first character: 2, 4 and 9 give 2400, 4800 and 9600 whatever
// follows, while 1 needs a second character, 2 for 1200 or 9 for 19200. The other codes fall back
// to 300, so "38" is 300 and not 38400. A capital L also marks the caller as local; a small one
// does not.
const OldSpeedCase old_speed_cases[] = {
    {"12", 1200, false}, {"19", 19200, false}, {"96", 9600, false}, {"38", 300, false}, {"24", 2400, false},
    {"48", 4800, false}, {"2x", 2400, false},  {"9 ", 9600, false}, {"11", 300, false}, {"1 ", 300, false},
    {"  ", 300, false},  {"L ", 300, true},    {"Lo", 300, true},   {"l ", 300, false}, {"01", 300, false},
};

class PcboardOldSpeedCodes : public PcboardOld, public ::testing::WithParamInterface<OldSpeedCase> {};

TEST_P(PcboardOldSpeedCodes, SpeedCodes) {
    const OldSpeedCase& c = GetParam();
    // Starts as local, so the remote cases pass only if the reader clears the flag itself.
    door.local_mode = true;
    read(old_record(c.code, "A B", '0', 0, 0, 0));
    EXPECT_EQ(door.connect_speed, c.speed) << c.code;
    EXPECT_EQ(door.local_mode, c.local) << c.code;
}

// gtest wants a unique name of letters, digits and underscores for each case, which codes such as
// "9 " or two blanks could not supply by themselves.
INSTANTIATE_TEST_SUITE_P(Codes, PcboardOldSpeedCodes, ::testing::ValuesIn(old_speed_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.code);
});

struct OldNameCase {
    std::string_view name;
    char pad;
    std::string_view first, last;
};

// The first separator, a space or a NUL, ends the first name. Later separators are dropped and the
// rest joined, so "john q public" gives JOHN and QPUBLIC, in capitals. A leading space leaves the
// first name empty, and 25 letters without a separator are all first name. The embedded NUL needs
// the explicit length 8, since a view made from the literal alone would stop after JOHN.
const OldNameCase old_name_cases[] = {
    {"JOHN DOE", ' ', "JOHN", "DOE"},
    {"JOHN DOE", '\0', "JOHN", "DOE"},
    {"john q public", ' ', "JOHN", "QPUBLIC"},
    {std::string_view("JOHN\0DOE", 8), ' ', "JOHN", "DOE"},
    {" JOHN", ' ', "", "JOHN"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXY", ' ', "ABCDEFGHIJKLMNOPQRSTUVWXY", ""},
    {"", '\0', "", ""},
    {"SYSOP", '\0', "SYSOP", ""},
};

class PcboardOldNames : public PcboardOld, public ::testing::WithParamInterface<OldNameCase> {};

TEST_P(PcboardOldNames, NameSplitsAtSpacesAndNuls) {
    const OldNameCase& c = GetParam();
    std::string record = old_record("24", c.name, '0', 0, 0, 0, c.pad);
    // 14 + 25 = 39. With the 25-letter name there is no pad to stop at, so a reader going one byte
    // too far would add this Z to the first name.
    record[39] = 'Z';  // the byte after the name
    read(record);
    EXPECT_EQ(door.user_first.view(), c.first) << c.name;
    EXPECT_EQ(door.user_last.view(), c.last) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, PcboardOldNames, ::testing::ValuesIn(old_name_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.name, test_info.param.pad);
});

struct OldGraphicsCase {
    char byte;
    uint8_t mode;
};

class PcboardOldGraphics : public PcboardOld, public ::testing::WithParamInterface<OldGraphicsCase> {};

// The character '0' gives mode 1. The other bytes tried give 3, even a NUL or a space, so this is
// not a yes or no letter as in the new layout.
TEST_P(PcboardOldGraphics, GraphicsByte) {
    const OldGraphicsCase& c = GetParam();
    read(old_record("24", "A B", c.byte, 0, 0, 0));
    EXPECT_EQ(door.graphics_mode, c.mode) << int(c.byte);
}

INSTANTIATE_TEST_SUITE_P(Bytes, PcboardOldGraphics,
                         ::testing::Values(OldGraphicsCase{'0', 1}, OldGraphicsCase{'1', 3}, OldGraphicsCase{'N', 3},
                                           OldGraphicsCase{'\0', 3}, OldGraphicsCase{' ', 3}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param.byte);
                         });

// The three times in seconds, as the record holds them, and the minutes left they make.
struct OldMinutesCase {
    // The minutes come from a + b - c: 7200 + 3600 - 1800 = 9000 seconds, which is 150 minutes.
    // The third time is subtracted, so a negative one adds.
    double a, b, c;
    int16_t minutes;
};

std::string old_minutes_name(const ::testing::TestParamInfo<OldMinutesCase>& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.a, test_info.param.b, test_info.param.c);
}

class PcboardOldMinutes : public PcboardOld, public ::testing::WithParamInterface<OldMinutesCase> {};

// Rounding comes before the bounds of 0 and 255: 15330 seconds are 255.5 minutes, which round to
// 256 and are then held at 255.
TEST_P(PcboardOldMinutes, MinutesRoundHalvesAwayFromZeroAndAreBounded) {
    const OldMinutesCase& c = GetParam();
    read(old_record("24", "A B", '0', c.a, c.b, c.c));
    EXPECT_EQ(door.minutes_left, c.minutes) << c.a << " + " << c.b << " - " << c.c;
}

// The cases with 0x1.fffffep+126 use the largest magnitude the encoding has, about 1.7e38 seconds.
// That is far beyond a 64-bit integer, so the bounds must be applied before the value is narrowed.
const OldMinutesCase old_minutes_cases[] = {
    {3600, 0, 0, 60},
    {0, 5400, 0, 90},
    {7200, 3600, 1800, 150},
    {30, 0, 0, 1},   // exactly half a minute
    {90, 0, 0, 2},   // 1.5
    {150, 0, 0, 3},  // 2.5: away from zero, not to even
    {29, 0, 0, 0},
    {89, 0, 0, 1},
    {0, 0, 0, 0},
    {24000, 0, 0, 255},  // 400 minutes
    {15300, 0, 0, 255},
    {15329, 0, 0, 255},  // 255.48
    {15330, 0, 0, 255},  // 255.5 rounds to 256
    {0, 0, 300, 0},      // five minutes overdrawn: none left, not 251
    {0, 0, 30, 0},       // -0.5 rounds to -1
    {0, 0, 29, 0},
    {-60000, 0, 0, 0},
    {86400, 0, 86400, 0},
    {0x1.fffffep+126, 0, 0, 255},
    {0, 0, -0x1.fffffep+126, 255},
    {-0x1.fffffep+126, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Times, PcboardOldMinutes, ::testing::ValuesIn(old_minutes_cases), old_minutes_name);

class PcboardOldSeconds : public PcboardOld, public ::testing::WithParamInterface<OldMinutesCase> {};

// The cut is made on each time before the sum. For 29.5 and 0.5 it leaves 29 seconds, which round
// to 0 minutes, where the plain sum of 30 would give 1. For 59.999996 and 30 it leaves 89 seconds
// and so 1 minute, where rounding to 60 would make 90 seconds and 2 minutes.
TEST_P(PcboardOldSeconds, EachTimeIsCutToItsWholeSecondsTowardsZero) {
    const OldMinutesCase& c = GetParam();
    read(old_record("24", "A B", '0', c.a, c.b, c.c));
    EXPECT_EQ(door.minutes_left, c.minutes) << c.a << " + " << c.b << " - " << c.c;
}

INSTANTIATE_TEST_SUITE_P(Fractions, PcboardOldSeconds,
                         ::testing::Values(OldMinutesCase{29.5, 0.5, 0,
                                                          0},  // 29 + 0: unrounded they would make half a minute
                                           OldMinutesCase{0, 0, -29.5, 0},       // -(-29), not -(-30)
                                           OldMinutesCase{59.999996, 30, 0, 1},  // 59 + 30 = 89 seconds
                                           OldMinutesCase{30.75, 0, 0.75, 1}),   // 30 - 0
                         old_minutes_name);

// The path mixes both kinds of slash and differs in case from the stored file, which must still be
// found. The test stores the file itself because read() uses a bare file name.
TEST_F(PcboardOld, FileUnderTheDropPathFoundWhateverItsCase) {
    door.drop_path = "/HOME/BBS/NODE1\\";
    fs.put("/home/bbs/node1/pcboard.sys", old_record("19", "ANNA LIND", '0', 600, 0, 0));
    ASSERT_EQ(run(read_pcboard_old), 0);
    EXPECT_EQ(door.user_first.view(), "ANNA");
    EXPECT_EQ(door.connect_speed, 19200);
    EXPECT_EQ(door.minutes_left, 10);
}

class PcboardOldShortFile : public PcboardOld, public ::testing::WithParamInterface<size_t> {};

// A record of 127 bytes, one short, must already fail, as must an empty file. The result is then
// 100 and not the 0 of a normal run.
TEST_P(PcboardOldShortFile, AShortFileIsAnIoError) {
    const size_t size = GetParam();
    fs.put("PCBOARD.SYS", old_record("24", "A B", '0', 0, 0, 0).substr(0, size));
    EXPECT_EQ(run(read_pcboard_old), 100) << size;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PcboardOldShortFile, ::testing::Values(size_t{0}, size_t{1}, size_t{127}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param);
                         });

// The bytes after the first 128 are ignored and cause no error; 60 seconds in the first record
// make 1 minute.
TEST_F(PcboardOld, ALongFileIsReadByItsFirstRecord) {
    fs.put("PCBOARD.SYS", old_record("24", "A B", '0', 60, 0, 0) + "more than one record");
    EXPECT_EQ(run(read_pcboard_old), 0);
    EXPECT_EQ(door.minutes_left, 1);
}

TEST_F(PcboardOld, AFileThatCannotBeOpenedFailsTheSetup) {
    // The file does exist, so the failure comes from the access error injected into the open call
    // and not from a missing file.
    fs.put("PCBOARD.SYS", old_record("24", "A B", '0', 0, 0, 0));
    fs.fail(1, pc::backend::dos_access_denied, test::MemoryFileSystem::Op::open);
    // Unlike a short file, a failed open still ends with 0, and the failure is seen in the line
    // left on the screen.
    EXPECT_EQ(run(read_pcboard_old), 0);
    EXPECT_EQ(screen_lines(), std::vector<std::string>{"ERROR: Can't read system file PCBOARD.SYS"});
}

class PcboardNew : public readers_test::ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        door.drop_kind = drop_pcb14;
    }
    // Takes the fields and not a finished record, so a test can pass just the members it cares
    // about. A test that must alter single bytes stores the record itself.
    void read(const NewRecord& r) {
        fs.put("PCBoard.Sys", new_record(r));
        ASSERT_EQ(run(read_pcboard_new), 0);
        EXPECT_EQ(fs.open_handles(), 0u);
    }
};

struct NewSpeedCase {
    std::string_view speed, local;
    char port;
    int32_t connect_speed;
    uint8_t com_port;
    bool local_mode;
};

// There are two ways to become local. A field of exactly "Local", or a speed that is zero or not a
// number, clears both speed and port. A port that is '0' or no digit clears the port but keeps the
// speed, so "2400" with 'x' stays 2400. Blanks around the number are accepted; a NUL after it or a
// blank within it makes it invalid.
const NewSpeedCase new_speed_cases[] = {
    {"2400", "     ", '1', 2400, 1, false},
    {"38400", "     ", '3', 38400, 3, false},
    {"  960", "     ", '1', 960, 1, false},
    {"9600", "Local", '1', 0, 0, true},
    {"9600", "LOCAL", '1', 9600, 1, false},
    {"9600", "Loca ", '1', 9600, 1, false},
    {"0", "     ", '2', 0, 0, true},
    {"", "     ", '2', 0, 0, true},
    {std::string_view("2400\0", 5), "     ", '1', 0, 0, true},
    {"24 00", "     ", '1', 0, 0, true},
    {"2400", "     ", '0', 2400, 0, true},
    {"2400", "     ", ' ', 2400, 0, true},
    {"2400", "     ", 'x', 2400, 0, true},
    {"2400", "     ", '9', 2400, 9, false},
};

class PcboardNewSpeeds : public PcboardNew, public ::testing::WithParamInterface<NewSpeedCase> {};

TEST_P(PcboardNewSpeeds, SpeedPortAndLocalCaller) {
    const NewSpeedCase& c = GetParam();
    // Starts with the opposite of the expected value, so the reader has to set the flag in both
    // directions.
    door.local_mode = !c.local_mode;
    read({.speed = c.speed, .local = c.local, .port = c.port});
    EXPECT_EQ(door.connect_speed, c.connect_speed) << c.speed << "/" << c.local << "/" << c.port;
    EXPECT_EQ(door.com_port, c.com_port) << c.speed << "/" << c.local << "/" << c.port;
    EXPECT_EQ(door.local_mode, c.local_mode) << c.speed << "/" << c.local << "/" << c.port;
}

INSTANTIATE_TEST_SUITE_P(Fields, PcboardNewSpeeds, ::testing::ValuesIn(new_speed_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.speed, test_info.param.local, test_info.param.port);
});

struct NewGraphicsCase {
    uint8_t kind;
    char byte;
    uint8_t flags;
    uint8_t mode;
};

// For drop_pcb14 the flags change nothing and only a capital Y gives mode 3. For drop_pcb15 the
// bit of value 2 gives mode 5 whatever the letter. 0xFD has all bits but that one and so leaves
// 'Y' at 3.
const NewGraphicsCase new_graphics_cases[] = {
    {drop_pcb14, 'Y', 0, 3}, {drop_pcb14, 'N', 0, 1}, {drop_pcb14, '7', 0, 1},    {drop_pcb14, 'y', 0, 1},
    {drop_pcb14, 'Y', 2, 3}, {drop_pcb14, 'N', 2, 1}, {drop_pcb15, 'Y', 0, 3},    {drop_pcb15, 'N', 0, 1},
    {drop_pcb15, 'Y', 2, 5}, {drop_pcb15, 'N', 2, 5}, {drop_pcb15, 'Y', 0xFD, 3}, {drop_pcb15, 'N', 0xFF, 5},
};

class PcboardNewGraphics : public PcboardNew, public ::testing::WithParamInterface<NewGraphicsCase> {};

TEST_P(PcboardNewGraphics, GraphicsAndTheRipFlagOfKindSixOnly) {
    const NewGraphicsCase& c = GetParam();
    // Replaces the kind set by SetUp, and must come before the read because the reader's result
    // depends on it.
    door.drop_kind = c.kind;
    read({.graphics = c.byte, .flags = c.flags});
    EXPECT_EQ(door.graphics_mode, c.mode) << int(c.kind) << " " << c.byte << " " << int(c.flags);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PcboardNewGraphics, ::testing::ValuesIn(new_graphics_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.kind, test_info.param.byte, test_info.param.flags);
});

struct NewMinutesCase {
    uint16_t word;
    int16_t minutes;
};

class PcboardNewMinutes : public PcboardNew, public ::testing::WithParamInterface<NewMinutesCase> {};

// The word is not bounded as in the old layout: 0xFFFF becomes -1 and 0x8000 becomes -32768.
// 0x1234 has two different bytes, so swapped ones would show as 0x3412.
TEST_P(PcboardNewMinutes, MinutesAreTheLittleEndianWordAsSigned) {
    const NewMinutesCase& c = GetParam();
    read({.minutes = c.word});
    EXPECT_EQ(door.minutes_left, c.minutes) << c.word;
}

INSTANTIATE_TEST_SUITE_P(Words, PcboardNewMinutes,
                         ::testing::Values(NewMinutesCase{90, 90}, NewMinutesCase{0x1234, 0x1234},
                                           NewMinutesCase{0xFFFF, -1}, NewMinutesCase{0x8000, -32768},
                                           NewMinutesCase{0, 0}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param.word);
                         });

struct NewNameCase {
    std::string_view first, full;
    char pad;
    std::string_view user_first, user_last;
};

// The last name is what follows the first space of the full name, or all of it if there is no
// space. SYSOP padded with NULs is therefore its own last name, but padded with spaces it leaves
// only blanks, which are trimmed to one. Inner spaces stay, as in "Q PUBLIC", and a leading space
// puts the whole name into the last name. An empty field keeps one pad character, a space or a
// NUL.
const NewNameCase new_name_cases[] = {
    {"SYSOP", "SYSOP", '\0', "SYSOP", "SYSOP"},
    {"SYSOP", "SYSOP", ' ', "SYSOP", " "},
    {"john", "john q public", ' ', "JOHN", "Q PUBLIC"},
    {"  john", " john doe", ' ', "JOHN", "JOHN DOE"},
    {"", "", ' ', " ", " "},
    {"", "", '\0', std::string_view("\0", 1), std::string_view("\0", 1)},
    {"FIFTEEN LETTERS", "A B", ' ', "FIFTEEN LETTERS", "B"},
    {std::string_view("\0ANN", 4), "ANN LEE", '\0', "ANN", "LEE"},
};

class PcboardNewNames : public PcboardNew, public ::testing::WithParamInterface<NewNameCase> {};

TEST_P(PcboardNewNames, NamesAreTrimmedButNeverBelowOneCharacter) {
    const NewNameCase& c = GetParam();
    std::string record = new_record({.first = c.first, .full = c.full, .pad = c.pad});
    // 25 + 15 = 40. "FIFTEEN LETTERS" fills its field, so reading one byte too many would end the
    // name in Z.
    record[40] = 'Z';  // after the first name
    fs.put("PCBoard.Sys", record);
    ASSERT_EQ(run(read_pcboard_new), 0);
    EXPECT_EQ(door.user_first.view(), c.user_first) << c.first;
    EXPECT_EQ(door.user_last.view(), c.user_last) << c.full;
}

INSTANTIATE_TEST_SUITE_P(Names, PcboardNewNames, ::testing::ValuesIn(new_name_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.first, test_info.param.full, test_info.param.pad);
});

class PcboardNewShortFile : public PcboardNew, public ::testing::WithParamInterface<size_t> {};

// With 110 bytes the file ends between the two halves of the minutes word, after the low byte at
// 109.
TEST_P(PcboardNewShortFile, AShortFileIsAnIoError) {
    const size_t size = GetParam();
    fs.put("PCBoard.Sys", new_record({}).substr(0, size));
    EXPECT_EQ(run(read_pcboard_new), 100) << size;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PcboardNewShortFile, ::testing::Values(size_t{0}, size_t{110}, size_t{127}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param);
                         });

TEST_F(PcboardNew, FileFoundWhateverItsCase) {
    door.drop_path = "C:\\PCB\\";
    fs.put("c:/pcb/PCBOARD.SYS", new_record({.first = "ANNA", .full = "ANNA LIND"}));
    ASSERT_EQ(run(read_pcboard_new), 0);
    EXPECT_EQ(door.user_last.view(), "LIND");
}

}  // namespace

// Defined outside the unnamed namespace so that other test files can link to it. The times make
// 54000 + 3600 - 52200 = 5400 seconds, or 90 minutes.
std::string readers_test::full_pcboard_old() { return old_record("96", "robert paulson", '1', 54000, 3600, 52200); }

// The speed fills all five characters of its field, and 0x0123 is 291 minutes, which needs both
// bytes of the word.
std::string readers_test::full_pcboard_new() {
    return new_record({.graphics = 'Y',
                       .speed = "14400",
                       .first = "Robert",
                       .full = "Robert Paulson",
                       .minutes = 0x0123,
                       .port = '2'});
}
