/*
 * Runs the drop-file reader as a small program and checks the caller data it leaves in the global
 * door state. Each test fills that state, picks a kind of drop file and starts the reader, which
 * gets its data from a file, the console or nowhere and then applies steps common to the kinds
 * tested here: capping the minutes, upper-casing the names and deriving the colour flag. The kind
 * drop_none reads nothing, so it is used to test those common steps on values set by hand. For the
 * kinds that need a file, a missing one must end the program with a message of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/setup/door_state.h"
#include "door/setup/drop_file.h"
#include "runtime/program.h"
#include "tests/support/case_names.h"
#include "tests/unit/door_setup_fixture.h"

namespace {

using test::machine;
using test::screen_row_text;

// Needed beside the exit code, which is 0 both when the reader finishes and when a missing drop
// file ends the program.
bool reader_returned = false;

void run_reader() {
    reader_returned = false;
    read_drop_file();
    reader_returned = true;
}

class DropFileTest : public test::SetupTest {
protected:
    // A MAXTIME of 999 keeps the cap out of the way of tests that do not set their own. These
    // three values match the defaults that the control-file reader would have set beforehand.
    void SetUp() override {
        SetupTest::SetUp();
        door.max_minutes = 999;
        door.sysop_first = "JORVE";
        door.sysop_last = "MALTRY";
    }
    // Sets the kind and runs the reader. Everything else it depends on, such as the node, the
    // path, the cap and typed keys, must be in place before the call.
    int read(DropFileKind kind) {
        door.drop_kind = kind;
        return rt::run_program(run_reader);
    }
};

// Minutes left and MAXTIME, and the minutes left after the cap.
struct CapCase {
    // The minutes are signed and the maximum is unsigned, both 16 bits wide, so the two must be
    // compared in a wider type.
    int16_t minutes;
    uint16_t max;
    int16_t expected;
};

// The cases at the edges fail if the comparison is done in 16 bits. Read as signed, 40000 would be
// -25536 and would wrongly replace 32767; read as unsigned, -1 would be 65535. The cap only lowers
// a value: -5 stays -5 even under a maximum of 0, while 100 becomes 0.
const CapCase cap_cases[] = {
    {90, 60, 60},          {45, 60, 45},          {60, 60, 60},          {61, 60, 60},
    {-5, 60, -5},          {-5, 0, -5},           {100, 0, 0},           {1000, 999, 999},
    {32767, 40000, 32767}, {-1, 65535, -1},       {30000, 32768, 30000}, {-32768, 65535, -32768},
    {32767, 32767, 32767}, {32767, 32766, 32766},
};

class MinutesCap : public DropFileTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(MinutesCap, MinutesAreCappedOnTheirTrueValues) {
    const CapCase& c = GetParam();
    SCOPED_TRACE(std::to_string(c.minutes) + " minutes, MAXTIME " + std::to_string(c.max));
    door.minutes_left = c.minutes;
    door.max_minutes = c.max;
    // With drop_none the minutes set above reach the cap unchanged.
    EXPECT_EQ(read(drop_none), 0);
    EXPECT_TRUE(reader_returned);
    EXPECT_EQ(door.minutes_left, c.expected);
}

INSTANTIATE_TEST_SUITE_P(MinutesAndMaxTimes, MinutesCap, ::testing::ValuesIn(cap_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.minutes, test_info.param.max);
});

class AnsiColor : public DropFileTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(AnsiColor, AnsiColorFollowsTheGraphicsMode) {
    const uint8_t mode = GetParam();
    SCOPED_TRACE(int{mode});
    door.graphics_mode = mode;
    const bool color = mode >= 3;
    // Starts from the opposite value, so the test fails if the reader leaves the flag alone.
    door.ansi_color = !color;
    EXPECT_EQ(read(drop_none), 0);
    EXPECT_EQ(door.ansi_color, color);
    EXPECT_EQ(door.graphics_mode, mode);
}

// The end of the range is exclusive, so the modes run from 0 to 6 and cover both sides of the step
// at 3.
INSTANTIATE_TEST_SUITE_P(GraphicsModes, AnsiColor, ::testing::Range(uint8_t{0}, uint8_t{7}), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param);
});

TEST_F(DropFileTest, NamesAreUpperCasedInTheLettersAToZOnly) {
    door.user_first = "abc";
    // The byte 0x82 lies outside a to z and must pass through unchanged, as must the apostrophe,
    // the hyphen and the letters already in upper case. The escape ends before n, which is not a
    // hexadecimal digit.
    door.user_last = "o'bri\x82n-mcdUFF";
    EXPECT_EQ(read(drop_none), 0);
    EXPECT_EQ(door.user_first, "ABC");
    EXPECT_EQ(door.user_last, "O'BRI\x82N-MCDUFF");
}

// Only the speed is reset for this kind. The port, the local flag and the security level must keep
// what was set before the call.
TEST_F(DropFileTest, KindTwoReadsNothingAndTheSpeedIsZeroed) {
    door.connect_speed = 2400;
    door.com_port = 2;
    door.local_mode = false;
    door.security_level = 77;
    EXPECT_EQ(read(drop_none), 0);
    EXPECT_EQ(door.connect_speed, 0);
    EXPECT_EQ(door.com_port, 2);
    EXPECT_FALSE(door.local_mode);
    EXPECT_EQ(door.security_level, 77);
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(screen_row_text(1), std::string(80, ' '));
}

TEST_F(DropFileTest, TheMaintenanceRunAsksNothingAndIsCapped) {
    door.connect_speed = 9600;
    door.max_minutes = 60;
    door.security_level = 77;
    door.node = 6;
    // The parameter 4 differs from the node set above, so the check on the node shows that it is
    // not taken over in this run.
    parameters({"4"});
    // This key must still be waiting at the end, which shows that the maintenance run does not
    // stop for input.
    machine().console.type("x");
    EXPECT_EQ(read(drop_maintenance), 0);
    EXPECT_EQ(door.user_first, "SYSTEM");
    EXPECT_EQ(door.user_last, "MAINTENANCE");
    EXPECT_EQ(door.minutes_left, 60);
    EXPECT_EQ(door.graphics_mode, graphics_ansi_color);
    EXPECT_TRUE(door.ansi_color);
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.connect_speed, 0);
    EXPECT_EQ(door.security_level, 77) << "not set by the maintenance run";
    EXPECT_EQ(door.node, 6) << "not set by the maintenance run";
    EXPECT_TRUE(machine().console.keys_left()) << "no key is read";
    EXPECT_TRUE(opened().empty());
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen_row_text(row), std::string(80, ' ')) << "row " << row;
}

// The typed line is split at the space into first and last name. It then goes through the same cap
// and upper-casing as the other kinds, and the speed left over from before is zeroed.
TEST_F(DropFileTest, TheLocalLogonIsCappedAndUpperCased) {
    door.connect_speed = 9600;
    door.max_minutes = 60;
    machine().console.type("hedda grimsby\r");
    EXPECT_EQ(read(drop_local), 0);
    EXPECT_EQ(door.user_first, "HEDDA");
    EXPECT_EQ(door.user_last, "GRIMSBY");
    EXPECT_EQ(door.minutes_left, 60);
    EXPECT_TRUE(door.ansi_color);
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.connect_speed, 0);
}

// Every kind runs its reader: with no drop file there, each ends with its own message after
// looking for its own file under drop_path.
struct KindCase {
    DropFileKind kind;
    const char* file;
    const char* message;
};

// The kinds drop_none and drop_maintenance are absent because they open no file. Some kinds share
// a file name and message, so those rows show only that the right file is looked for, not which
// reader ran.
const KindCase kind_cases[] = {
    {drop_quick, "DORINFOC.DEF", "Can't open DORINFOC.DEF"},
    {drop_pcb12, "PCBOARD.SYS", "Can't read system file PCBOARD.SYS"},
    {drop_wwiv, "chain.txt", "Error in opening \"Chain.txt\""},
    {drop_pcb15, "PCBoard.Sys", "... Unable to open pcboard.sys file..."},
    {drop_rbbs, "DORINFOC.DEF", "Can't open DORINFOC.DEF"},
    {drop_phoenix, "info.bbs", "Error in opening \"info.bbs\""},
    {drop_dorinfo1, "DORINFO1.DEF", "Can't open DORINFO1.DEF"},
    {drop_pcb14, "PCBoard.Sys", "... Unable to open pcboard.sys file..."},
    {drop_doorsys, "DOOR.SYS", "Cannot load DOOR.SYS"},
    {drop_spitfire, "SFDOORS.DAT", "Cannot load SFDOORS.DAT"},
    {drop_2am, "JUMPER.DAT", "Cannot open JUMPER.DAT"},
    {drop_tribbs, "TRIBBS.SYS", "Cannot open TRIBBS.SYS"},
    {drop_door32, "DOOR32.SYS", "Cannot load DOOR32.SYS"},
};

class EachKind : public DropFileTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(EachKind, EachKindOpensItsOwnFile) {
    const KindCase& k = GetParam();
    SCOPED_TRACE(k.file);
    // Node 12 gives the C in DORINFOC.DEF for the quick and rbbs kinds, while drop_dorinfo1 keeps
    // the 1 whatever the node is.
    door.node = 12;
    // The path brings its own trailing backslash; the expected name is the plain joining of path
    // and file.
    door.drop_path = "NODE12\\";
    EXPECT_EQ(read(k.kind), 0);
    EXPECT_FALSE(reader_returned);
    // Exactly one open is expected, so a reader that tried a second name or place would fail here.
    EXPECT_EQ(opened(), std::vector<std::string>{"NODE12\\" + std::string(k.file)});
    expect_setup_error(k.message);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EachKind, ::testing::ValuesIn(kind_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, static_cast<int>(test_info.param.kind), test_info.param.file);
});

// A BBS's DOOR.SYS for a caller at the console (COM0:), all 52 lines, its minutes against
// MAXTIME.
std::string door_sys(int minutes) {
    std::vector<std::string> lines = {"COM0:",
                                      "38400",
                                      "8",
                                      "1",
                                      "38400",
                                      "Y",
                                      "Y",
                                      "Y",
                                      "Y",
                                      "aMOS quellIng",
                                      "Duluth, MN",
                                      "218 555-0101",
                                      "218 555-0102",
                                      "SECRET",
                                      "110",
                                      "42",
                                      "07-04-95",
                                      "5400",
                                      std::to_string(minutes),
                                      "GR",
                                      "25",
                                      "Y",
                                      "",
                                      "",
                                      "",
                                      "01-01-99",
                                      "7",
                                      "Y",
                                      "0",
                                      "0",
                                      "0",
                                      "9999",
                                      "08-01-95",
                                      "C:\\BBS\\WORK",
                                      "C:\\BBS\\UP",
                                      "Sysop",
                                      "Amos",
                                      "00:05",
                                      "Y",
                                      "Y",
                                      "Y",
                                      "14",
                                      "0",
                                      "01-01-95",
                                      "12:00",
                                      "00:00",
                                      "32768",
                                      "3",
                                      "10",
                                      "5",
                                      "None",
                                      "0"};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The minutes in the file and the minutes left under a MAXTIME of 60.
class DoorSysCap : public DropFileTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// Takes a complete drop file through the reader and the common steps together, so the cap and the
// upper-casing are seen to work on data from a file.
TEST_P(DoorSysCap, ADoorSysCallerGetsMaxTimeAtMost) {
    const auto [minutes, expected] = GetParam();
    SCOPED_TRACE(minutes);
    door.max_minutes = 60;
    fs.put("DOOR.SYS", door_sys(minutes));
    EXPECT_EQ(read(drop_doorsys), 0);
    EXPECT_TRUE(reader_returned);
    EXPECT_EQ(door.minutes_left, expected);
    // The name line has mixed case in the file and is split at the space before the two parts are
    // compared here.
    EXPECT_EQ(door.user_first, "AMOS");
    EXPECT_EQ(door.user_last, "QUELLING");
    EXPECT_TRUE(door.ansi_color);
    // Local mode follows from COM0: on the first line.
    EXPECT_TRUE(door.local_mode);
    // The speed from the file is kept even though the caller is local, unlike the maintenance and
    // local logon runs, which end with 0.
    EXPECT_EQ(door.connect_speed, 38400);
}

// One value above the maximum of 60 and one below it, so both the cap and the untouched case are
// covered.
INSTANTIATE_TEST_SUITE_P(Minutes, DoorSysCap, ::testing::Values(std::pair{90, 60}, std::pair{45, 45}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param.first);
                         });

}  // namespace
