/*
 * Feeds made-up CHAIN.TXT files to read_chain_txt and checks which lines end up in which door
 * fields. Most tests build a 23-line file, give only the lines they are about, and let the
 * fixture's read store and run it. The fixture fills in names beforehand, so a field that the
 * reader replaces with nothing can be told from one it left alone. A complete sample file is kept
 * here too, and a function at the end hands it to other tests.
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

using readers_test::numbered_file;
using readers_test::screen_lines;
using readers_test::text_file;

// Every line a BBS of this family writes: user number, name, real name, call sign, age, sex,
// gold, last date, columns, rows, security, sysop and co-sysop flags, ANSI, remote, seconds
// left, two directories, log name, speed, port, BBS name, sysop's name, logon time, seconds
// used, uploads and downloads, parity.
const std::string full_chain = text_file({
    "12",
    "Dale Cooper",
    "DALE B. COOPER",
    "",
    "35",
    "M",
    "    250.00",
    "02/24/89",
    "80",
    "25",
    "80",
    "0",
    "0",
    "1",
    "1",
    "   3600.00",
    "C:\\BBS\\GFILES\\",
    "C:\\BBS\\DATA\\",
    "890224.LOG",
    "14400",
    "2",
    "Great Northern BBS",
    "Harry Truman",
    "75600",
    "120",
    "3",
    "40",
    "1",
    "7",
    "8N1",
    "38400",
});

class ChainTxt : public readers_test::ReaderTest {
protected:
    // The drop kind is set after the base set-up. The BBS and sysop names are not empty, so the
    // tests with missing lines can see them being overwritten.
    void SetUp() override {
        ReaderTest::SetUp();
        door.drop_kind = drop_wwiv;
        door.bbs_name = "The Quillhaven BBS";
        door.sysop_first = "JORVE";
        door.sysop_last = "MALTRY";
    }
    // A failed ASSERT here leaves only this helper, so the caller's own checks still run and may
    // report more failures. The handle count shows that the reader closed its file.
    void read(const std::string& file) {
        fs.put("chain.txt", file);
        ASSERT_EQ(run(read_chain_txt), 0);
        EXPECT_EQ(fs.open_handles(), 0u);
    }
};

struct SecondsCase {
    std::string_view line;
    int16_t minutes;
};

// The rows fit one rule: in a line longer than three characters, the three before the last are
// taken out and the last is kept. "1800.00" becomes 1800, or 30 minutes, "600.0" becomes 60, and
// "-16.07" becomes -17. The count is then taken modulo 65536, so -17 is 65519 and gives 1091
// minutes, and 70000 is 4464 and gives 74. Text that is not a number, such as one with a trailing
// space, counts as 0.
const SecondsCase seconds_cases[] = {
    {"1800.00", 30},
    {"  900.00", 15},
    {"59", 0},
    {"   2259.58", 37},
    {"3600", 0},
    {"600.0", 1},
    {"60.5", 0},
    {"123", 2},
    {"", 0},
    {"65535.00", 1092},
    {"70000.00", 74},
    {"-600.00", 1082},
    {"1800.00 ", 0},
    {"x", 0},
    {"5999.99", 99},
    // Where the character kept at the end decides the minute: the count wraps at 65536.
    {"-16.07", 1091},
    {"65536.05", 1092},
};

class ChainTxtSeconds : public ChainTxt, public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(ChainTxtSeconds, SecondsLeftWithTheirFraction) {
    const SecondsCase& c = GetParam();
    read(numbered_file(23, {{16, c.line}}));
    EXPECT_EQ(door.minutes_left, c.minutes) << "'" << c.line << "'";
}

INSTANTIATE_TEST_SUITE_P(Lines, ChainTxtSeconds, ::testing::ValuesIn(seconds_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.line);
});

struct FlagsCase {
    std::string_view ansi, remote;
    uint8_t mode;
    bool local;
};

class ChainTxtFlags : public ChainTxt, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(ChainTxtFlags, AnsiAndRemoteFlags) {
    const FlagsCase& c = GetParam();
    // Starts from the opposite value, so the check fails if the reader never writes the field.
    door.local_mode = !c.local;
    read(numbered_file(23, {{14, c.ansi}, {15, c.remote}}));
    EXPECT_EQ(door.graphics_mode, c.mode) << c.ansi;
    EXPECT_EQ(door.local_mode, c.local) << c.remote;
}

INSTANTIATE_TEST_SUITE_P(Lines, ChainTxtFlags,
                         ::testing::Values(FlagsCase{"0", "0", 1, true}, FlagsCase{"1", "1", 3, false},
                                           FlagsCase{"", "", 3, false}, FlagsCase{" 0", "00", 3, false},
                                           FlagsCase{"0 ", "O", 3, false}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param.ansi,
                                                           test_info.param.remote);
                         });

// The speed and port describe a modem call, yet remote flag 0 alone decides. The port is still
// stored as read.
TEST_F(ChainTxt, OnlyTheRemoteFlagMakesTheCallerLocal) {
    read(numbered_file(23, {{15, "0"}, {20, "2400"}, {21, "1"}}));
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.com_port, 1);
}

TEST_F(ChainTxt, NoSpeedOrPortMakesARemoteCallerLocal) {
    read(numbered_file(23, {{15, "1"}, {20, "0"}, {21, "0"}}));
    EXPECT_FALSE(door.local_mode);
    EXPECT_EQ(door.connect_speed, 0);
    EXPECT_EQ(door.com_port, 0);
}

struct NamesCase {
    std::string_view caller, sysop;
    std::string_view first, last, sysop_first, sysop_last;
};

class ChainTxtNames : public ChainTxt, public ::testing::WithParamInterface<NamesCase> {};

// Caller and sysop are split by the same rule: the first space ends the first name and the
// remaining spaces are removed. "Mary Ann Lee" becomes Mary and AnnLee, and a leading space leaves
// the first name empty.
TEST_P(ChainTxtNames, NamesSplitWithTheirCaseKept) {
    const NamesCase& c = GetParam();
    read(numbered_file(23, {{2, c.caller}, {23, c.sysop}}));
    EXPECT_EQ(door.user_first.view(), c.first);
    EXPECT_EQ(door.user_last.view(), c.last);
    EXPECT_EQ(door.sysop_first.view(), c.sysop_first);
    EXPECT_EQ(door.sysop_last.view(), c.sysop_last);
}

INSTANTIATE_TEST_SUITE_P(Lines, ChainTxtNames,
                         ::testing::Values(NamesCase{"abc xyz", "Sys Op", "abc", "xyz", "Sys", "Op"},
                                           NamesCase{"Mary Ann Lee", "SysOp", "Mary", "AnnLee", "SysOp", ""},
                                           NamesCase{" lead", " The Doctor", "", "lead", "", "TheDoctor"}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param.caller,
                                                           test_info.param.sysop);
                         });

// Leading spaces count towards the field: of the 82 characters, the two spaces and 68 letters
// remain.
TEST_F(ChainTxt, BbsNameIsTheWholeLineCutToItsField) {
    const std::string long_name = "  " + std::string(80, 'B');
    read(numbered_file(23, {{22, long_name}}));
    EXPECT_EQ(door.bbs_name.view(), long_name.substr(0, 70));
}

TEST_F(ChainTxt, AShortFileReadsItsMissingLinesAsEmpty) {
    read(text_file({"1", "Ann Lee", "", "", "", "", "", "", "", "", "20", "0", "0"}));
    EXPECT_EQ(door.user_last.view(), "Lee");
    EXPECT_EQ(door.security_level, 20);
    EXPECT_EQ(door.graphics_mode, 3) << "an empty ANSI line is not \"0\"";
    EXPECT_FALSE(door.local_mode);
    EXPECT_EQ(door.minutes_left, 0);
    EXPECT_EQ(door.bbs_name.view(), "") << "the missing line replaces the BBS name";
    EXPECT_EQ(door.sysop_first.view(), "");
    EXPECT_EQ(door.sysop_last.view(), "");
}

// Old values are planted first, because the reader must overwrite them even when the file holds no
// line at all.
TEST_F(ChainTxt, AnEmptyFileReadsAsEmptyLines) {
    door.local_mode = true;
    door.user_first = "OLD";
    door.com_port = 4;
    door.connect_speed = 2400;
    read("");
    EXPECT_EQ(door.user_first.view(), "");
    EXPECT_EQ(door.security_level, 0);
    EXPECT_EQ(door.graphics_mode, 3);
    EXPECT_FALSE(door.local_mode);
    EXPECT_EQ(door.minutes_left, 0);
    EXPECT_EQ(door.connect_speed, 0);
    EXPECT_EQ(door.com_port, 0);
    EXPECT_EQ(door.bbs_name.view(), "");
}

// The drop path is joined directly to the file name, so it carries its own closing backslash.
// Directory case, file name case and the kind of slash all differ from the stored path. The sample
// has 31 lines, more than the 23 the reader needs.
TEST_F(ChainTxt, FileUnderTheDropPathFoundWhateverItsCase) {
    door.drop_path = "/HOME/BBS/NODE2\\";
    fs.put("/home/bbs/node2/CHAIN.TXT", full_chain);
    ASSERT_EQ(run(read_chain_txt), 0);
    EXPECT_EQ(door.user_first.view(), "Dale");
}

}  // namespace

// Returns a copy, because full_chain itself is visible only in this file. Call it from a running
// test, not from another file's static initialiser, which might run before the string is built.
std::string readers_test::full_chain_txt() { return full_chain; }
