/*
 * Feeds read_door_sys text files held in memory and checks the fields it leaves in the global door
 * state. A test may first put stale or opposite values into that state; it then stores a DOOR.SYS,
 * runs the reader to exit code 0 and compares. The parameterized suites vary one line, or a few,
 * of a 20-line file whose other lines hold their own numbers, so that a wrong line index shows up
 * as a wrong value. The complete 52-line file serves the line-end and path tests and is also
 * handed out through readers_test for the suite that compares the readers.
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

// All 52 lines, as a BBS writes them for a caller on COM2.
const std::string full_door_sys = text_file({
    "COM2:",
    "57600",
    "8",
    "1",
    "28800",
    "Y",
    "Y",
    "Y",
    "Y",
    "Laura Palmer",
    "Twin Peaks, WA",
    "555-010-1234",
    "555-010-5678",
    "",
    "30",
    "112",
    "02-24-89",
    "5400",
    "90",
    "GR",
    "24",
    "Y",
    "1,2,3,4,5",
    "7",
    "12-31-99",
    "12",
    "Y",
    "0",
    "0",
    "0",
    "9999",
    "07-22-71",
    "C:\\BBS\\MSGS\\",
    "C:\\BBS\\GEN\\",
    "JORVE MALTRY",
    "Laura",
    "00:05",
    "Y",
    "Y",
    "Y",
    "14",
    "4096",
    "02-23-89",
    "21:40",
    "23:59",
    "32768",
    "1",
    "240",
    "0",
    "Note",
    "0",
    "0",
});

class DoorSys : public readers_test::ReaderTest {
protected:
    // The base SetUp resets the door state, so the drop kind has to be set after it.
    void SetUp() override {
        ReaderTest::SetUp();
        door.drop_kind = drop_doorsys;
    }
    // Stores the text as DOOR.SYS, runs the reader and checks that it closed what it opened.
    // ASSERT_EQ needs a void function and leaves only this helper, so the checks in the calling
    // test still run after a failure here.
    void read(const std::string& file) {
        fs.put("DOOR.SYS", file);
        ASSERT_EQ(run(read_door_sys), 0);
        EXPECT_EQ(fs.open_handles(), 0u);
    }
};

// In the rows below, local is true exactly when the port comes out as 0.
struct PortCase {
    std::string_view line;
    uint8_t port;
    bool local;
};

// The first three characters need not be COM: "XXX1:" gives 1. The colon drops out and the text
// around it joins, so "COM2:1" reads as 21, and the last colon may be absent, as in "COM4". A
// trailing space spoils the number, so "COM2: " gives 0. "COM10:" also gives 0 although 21 is
// accepted, so the rule is not a plain upper limit.
const PortCase port_cases[] = {
    {"COM0:", 0, true},  {"COM2:", 2, false}, {"COM10:", 0, true},  {"COM4", 4, false},    {"com3:", 3, false},
    {"COM", 0, true},    {"", 0, true},       {"COM2: ", 0, true},  {"COM2:1", 21, false}, {"COM$F:", 0, true},
    {"COM-1:", 0, true}, {"XXX1:", 1, false}, {"COM256:", 0, true},
};

class DoorSysPorts : public DoorSys, public ::testing::WithParamInterface<PortCase> {};

TEST_P(DoorSysPorts, PortLine) {
    const PortCase& c = GetParam();
    // Starting from the opposite value shows that the reader writes local_mode both ways, not only
    // when it turns it on.
    door.local_mode = !c.local;
    read(numbered_file(20, {{1, c.line}}));
    EXPECT_EQ(door.com_port, c.port) << c.line;
    EXPECT_EQ(door.local_mode, c.local) << c.line;
}

// gtest needs unique test names, and rows such as "COM2:" and "COM2: " differ only in punctuation,
// so the index goes in with the text.
INSTANTIATE_TEST_SUITE_P(Lines, DoorSysPorts, ::testing::ValuesIn(port_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.line);
});

struct NameCase {
    std::string_view line, first, last;
};

// The line splits at its first space, and further spaces vanish from the second part: "aa bb cc"
// gives AA and BBCC. A leading space therefore leaves the first name empty. Each part is cut to 30
// characters separately: in the last row 36 letters before the space shrink to 30, while the 28
// after it all survive.
const NameCase name_cases[] = {
    {"aa bb cc", "AA", "BBCC"},
    {"Pete Stone", "PETE", "STONE"},
    {" lead", "", "LEAD"},
    {"single", "SINGLE", ""},
    {"two  spaces", "TWO", "SPACES"},
    {"", "", ""},
    {"abcdefghijklmnopqrstuvwxyzabcdefghij klmnopqrstuvwxyzabcdefghijkl", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD",
     "KLMNOPQRSTUVWXYZABCDEFGHIJKL"},
};

class DoorSysNames : public DoorSys, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DoorSysNames, NameIsUpperCasedThenSplit) {
    const NameCase& c = GetParam();
    read(numbered_file(20, {{1, "COM1:"}, {10, c.line}}));
    EXPECT_EQ(door.user_first.view(), c.first) << c.line;
    EXPECT_EQ(door.user_last.view(), c.last) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Lines, DoorSysNames, ::testing::ValuesIn(name_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.line);
});

struct GraphicsCase {
    std::string_view line;
    uint8_t mode;
};

// Only the exact texts "GR" and "RIP" select modes 3 and 5. Lower case, a space on either side, an
// empty line or other text gives mode 1.
class DoorSysGraphics : public DoorSys, public ::testing::WithParamInterface<GraphicsCase> {};

TEST_P(DoorSysGraphics, GraphicsLine) {
    const GraphicsCase& c = GetParam();
    read(numbered_file(20, {{20, c.line}}));
    EXPECT_EQ(door.graphics_mode, c.mode) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Lines, DoorSysGraphics,
                         ::testing::Values(GraphicsCase{"GR", 3}, GraphicsCase{"RIP", 5}, GraphicsCase{"gr", 1},
                                           GraphicsCase{"rip", 1}, GraphicsCase{"NG", 1}, GraphicsCase{"GR ", 1},
                                           GraphicsCase{" GR", 1}, GraphicsCase{"", 1}, GraphicsCase{"7E1", 1}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param.line);
                         });

struct NumbersCase {
    std::string_view speed, security, minutes;
    int32_t connect_speed;
    uint16_t security_level;
    int16_t minutes_left;
};

// Values are cut to the width of their field: 70000 as a 16-bit security level is 70000 - 65536 =
// 4464, and 32768 minutes wraps to -32768 in a signed field. The speed has 32 bits, so 115200
// fits. A trailing space or a letter makes the text no number, which reads as 0.
const NumbersCase numbers_cases[] = {
    {"38400", "65535", "452", 38400, 65535, 452},
    {"115200", "70000", "-5", 115200, 4464, -5},
    {"0", "0", "32768", 0, 0, -32768},
    {"14400 ", "x", "60 ", 0, 0, 0},
};

class DoorSysNumbers : public DoorSys, public ::testing::WithParamInterface<NumbersCase> {};

TEST_P(DoorSysNumbers, NumbersKeepTheLowBitsOfTheirFields) {
    const NumbersCase& c = GetParam();
    read(numbered_file(20, {{5, c.speed}, {15, c.security}, {19, c.minutes}}));
    EXPECT_EQ(door.connect_speed, c.connect_speed) << c.speed;
    EXPECT_EQ(door.security_level, c.security_level) << c.security;
    EXPECT_EQ(door.minutes_left, c.minutes_left) << c.minutes;
}

INSTANTIATE_TEST_SUITE_P(Lines, DoorSysNumbers, ::testing::ValuesIn(numbers_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.speed, test_info.param.security,
                                  test_info.param.minutes);
});

TEST_F(DoorSys, AShortFileReadsItsMissingLinesAsEmpty) {
    read(text_file({"COM1:", "19200", "8", "1", "9600", "Y", "Y", "Y", "Y", "ann lee", "X", "", "", "", "20"}));
    EXPECT_EQ(door.com_port, 1);
    EXPECT_EQ(door.connect_speed, 9600);
    EXPECT_EQ(door.user_last.view(), "LEE");
    EXPECT_EQ(door.security_level, 20);
    EXPECT_EQ(door.minutes_left, 0);
    EXPECT_EQ(door.graphics_mode, 1);
}

TEST_F(DoorSys, AnEmptyFileReadsAsEmptyLines) {
    // These stale values must be overwritten; without them a reader that skipped missing lines
    // could leave the same zeros and still pass.
    door.com_port = 3;
    door.connect_speed = 2400;
    door.user_first = "OLD";
    door.security_level = 5;
    door.minutes_left = 5;
    read("");
    EXPECT_EQ(door.com_port, 0);
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.connect_speed, 0);
    EXPECT_EQ(door.user_first.view(), "");
    EXPECT_EQ(door.user_last.view(), "");
    EXPECT_EQ(door.security_level, 0);
    EXPECT_EQ(door.minutes_left, 0);
    EXPECT_EQ(door.graphics_mode, 1);
}

// The half of the CR LF pair that the file is written without.
class DoorSysLineEnds : public DoorSys, public ::testing::WithParamInterface<char> {};

TEST_P(DoorSysLineEnds, EveryLineEndGivesTheSameFields) {
    std::string file = full_door_sys;
    // Erasing one character of each CR LF pair leaves a file that ends its lines with the other
    // one alone.
    std::erase(file, GetParam());
    read(file);
    EXPECT_EQ(door.com_port, 2);
    EXPECT_EQ(door.connect_speed, 28800);
    EXPECT_EQ(door.user_last.view(), "PALMER");
    EXPECT_EQ(door.security_level, 30);
    EXPECT_EQ(door.minutes_left, 90);
    EXPECT_EQ(door.graphics_mode, 3);
}

INSTANTIATE_TEST_SUITE_P(Ends, DoorSysLineEnds, ::testing::Values('\r', '\n'), [](const auto& test_info) {
    // The label names the character that remains, not the parameter, which is the one removed.
    return test::fields_case_name(test_info.index, test_info.param == '\r' ? "lf" : "cr");
});

TEST_F(DoorSys, FileUnderTheDropPathFoundWhateverItsCase) {
    // The path differs in case from the stored file and ends in a backslash while using slashes
    // elsewhere. The file is stored directly, because read() would put it under the plain name
    // DOOR.SYS.
    door.drop_path = "/HOME/BBS/NODE1\\";
    fs.put("/home/bbs/node1/door.sys", full_door_sys);
    ASSERT_EQ(run(read_door_sys), 0);
    EXPECT_EQ(door.user_first.view(), "LAURA");
}

}  // namespace

// The leading :: is needed: inside this function the bare name means the function itself, not the
// string constant above.
std::string readers_test::full_door_sys() { return ::full_door_sys; }
