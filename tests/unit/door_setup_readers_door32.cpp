/*
 * Checks how the lines of a DOOR32.SYS drop file end up in the shared door state. Each test writes
 * a file into the in-memory file system, runs read_door32 on it through the fixture's read, and
 * compares the fields of door. The tables vary the lines for the connection, emulation, numbers
 * and names, and two further tests cover short and empty files. Door fields are often given other
 * values first, so that a field the reader leaves alone is noticed.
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
using readers_test::text_file;

// All 11 lines, as a BBS writes them for a telnet caller whose socket is descriptor 5.
const std::string full_door32 = text_file(
    {"2", "5", "115200", "Mystery Falls BBS v1.0", "16", "Norma Jennings", "Double R", "45", "70", "1", "7"}, "\n");

class Door32 : public readers_test::ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        door.drop_kind = drop_door32;
    }
    void read(const std::string& file) {
        fs.put("DOOR32.SYS", file);
        // A failed ASSERT leaves only this helper, so the calling test still goes on to its own
        // checks. The handle count after it shows that the reader closed what it opened.
        ASSERT_EQ(run(read_door32), 0);
        EXPECT_EQ(fs.open_handles(), 0u);
    }
};

// How the connection is handed over: only 0 is a caller at the console; any other call is
// on the first port, which the door's wiring gives the handle. The handle is a decimal
// number of a descriptor, or none at all.
struct CommCase {
    std::string_view type_line, handle_line;
    uint8_t type;
    int32_t handle;
    bool local;
    uint8_t port;
};

// The type is read as a number and cut to a byte: 258 is 256 + 2 and counts as telnet, while text
// that is no number, even "2 " with its blank, gives 0 and so a local caller. The handle is
// stricter: hex, signs, blanks and values above 2147483647 all give no_comm_handle. 4294967303 is
// 2^32 + 7 and must not wrap round to 7.
const CommCase comm_cases[] = {
    {"0", "0", comm_local, 0, true, 0},
    {"1", "4", comm_serial, 4, false, 1},
    {"2", "7", comm_telnet, 7, false, 1},
    {"", "", comm_local, no_comm_handle, true, 0},
    {"x", "7", comm_local, 7, true, 0},
    {"2 ", "7", comm_local, 7, true, 0},
    {"258", "$1F", comm_telnet, no_comm_handle, false, 1},
    {"2", "-1", comm_telnet, no_comm_handle, false, 1},
    {"3", "9", 3, 9, false, 1},
    {"2", "2147483647", comm_telnet, 2147483647, false, 1},
    {"2", "4294967303", comm_telnet, no_comm_handle, false, 1},
    {"2", "2147483648", comm_telnet, no_comm_handle, false, 1},
    {"2", "abc", comm_telnet, no_comm_handle, false, 1},
    {"2", " 7", comm_telnet, no_comm_handle, false, 1},
    {"2", "7x", comm_telnet, no_comm_handle, false, 1},
    {"2", "", comm_telnet, no_comm_handle, false, 1},
};

class Door32Comm : public Door32, public ::testing::WithParamInterface<CommCase> {};

TEST_P(Door32Comm, CommTypeAndHandle) {
    const CommCase& c = GetParam();
    // Starts as the opposite of the expected value, so the check passes only if the reader sets
    // it.
    door.local_mode = !c.local;
    door.com_port = 3;  // what the control file said must not stay
    read(numbered_file(11, {{1, c.type_line}, {2, c.handle_line}}));
    EXPECT_EQ(door.comm_type, c.type) << c.type_line;
    EXPECT_EQ(door.comm_handle, c.handle) << c.handle_line;
    EXPECT_EQ(door.local_mode, c.local) << c.type_line;
    EXPECT_EQ(door.com_port, c.port) << c.type_line;
}

// gtest needs unique names made of letters, digits and underscores, but these lines hold blanks,
// signs or nothing, so the index goes in with them.
INSTANTIATE_TEST_SUITE_P(Lines, Door32Comm, ::testing::ValuesIn(comm_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.type_line, test_info.param.handle_line);
});

struct EmulationCase {
    std::string_view line;
    // The number is not cut to a byte before it is matched: 257 gives plain text, where its low
    // byte, 1, would mean ANSI.
    uint8_t mode;
};

// ASCII, ANSI, AVATAR, RIP and the most the terminal can; anything else is plain text.
const EmulationCase emulation_cases[] = {
    {"0", graphics_plain},      {"1", graphics_ansi_color}, {"2", graphics_ansi_color}, {"3", graphics_rip},
    {"4", graphics_ansi_color}, {"5", graphics_plain},      {"", graphics_plain},       {"-1", graphics_plain},
    {"1 ", graphics_plain},     {"ANSI", graphics_plain},   {"257", graphics_plain},
};

class Door32Emulation : public Door32, public ::testing::WithParamInterface<EmulationCase> {};

TEST_P(Door32Emulation, EmulationLine) {
    const EmulationCase& c = GetParam();
    read(numbered_file(11, {{10, c.line}}));
    EXPECT_EQ(door.graphics_mode, c.mode) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Lines, Door32Emulation, ::testing::ValuesIn(emulation_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.line);
});

struct NumbersCase {
    std::string_view speed, security, minutes, node;
    int32_t connect_speed;
    uint16_t security_level;
    int16_t minutes_left;
    uint8_t node_number;
};

const NumbersCase numbers_cases[] = {
    {"38400", "65535", "1440", "3", 38400, 65535, 1440, 3},
    {"115200", "70000", "-5", "258", 115200, 4464, -5, 2},
    {"0", "0", "32768", "0", 0, 0, -32768, 0},
    {"14400 ", "x", "60 ", " 4", 0, 0, 0, 4},
    {"$E100", "$FF", "$3C", "$A", 57600, 255, 60, 10},
};

class Door32Numbers : public Door32, public ::testing::WithParamInterface<NumbersCase> {};

TEST_P(Door32Numbers, NumbersKeepTheLowBitsOfTheirFields) {
    const NumbersCase& c = GetParam();
    door.node = 9;
    read(numbered_file(11, {{3, c.speed}, {8, c.security}, {9, c.minutes}, {11, c.node}}));
    EXPECT_EQ(door.connect_speed, c.connect_speed) << c.speed;
    EXPECT_EQ(door.security_level, c.security_level) << c.security;
    EXPECT_EQ(door.minutes_left, c.minutes_left) << c.minutes;
    EXPECT_EQ(door.node, c.node_number) << c.node;
}

INSTANTIATE_TEST_SUITE_P(Lines, Door32Numbers, ::testing::ValuesIn(numbers_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.speed, test_info.param.security,
                                  test_info.param.minutes, test_info.param.node);
});

// The split is at the first blank, and later blanks are dropped, so "aa bb cc" gives AA and BBCC;
// a blank at the start leaves the first name empty. A first name of 36 letters is cut to 30, and
// the six lost letters do not move into the last name.
struct NameCase {
    std::string_view real, alias, first, last;
};

// The real name is the caller's; the alias is the BBS's own and goes unused.
const NameCase name_cases[] = {
    {"norma jennings", "Double R", "NORMA", "JENNINGS"},
    {"aa bb cc", "x", "AA", "BBCC"},
    {" lead", "Alias", "", "LEAD"},
    {"", "Nightjar", "", ""},
    {"abcdefghijklmnopqrstuvwxyzabcdefghij klmnopqrstuvwxyzabcdefghijkl", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD",
     "KLMNOPQRSTUVWXYZABCDEFGHIJKL"},
};

class Door32Names : public Door32, public ::testing::WithParamInterface<NameCase> {};

TEST_P(Door32Names, RealNameIsUpperCasedThenSplit) {
    const NameCase& c = GetParam();
    read(numbered_file(11, {{6, c.real}, {7, c.alias}}));
    EXPECT_EQ(door.user_first.view(), c.first) << c.real;
    EXPECT_EQ(door.user_last.view(), c.last) << c.real;
}

INSTANTIATE_TEST_SUITE_P(Lines, Door32Names, ::testing::ValuesIn(name_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.real, test_info.param.alias);
});

TEST_F(Door32, AShortFileReadsItsMissingLinesAsEmpty) {
    door.node = 4;
    door.graphics_mode = graphics_ansi_color;
    read(text_file({"2", "6", "19200", "Some BBS", "3", "ann lee", "ann", "20"}));
    EXPECT_EQ(door.comm_type, comm_telnet);
    EXPECT_EQ(door.comm_handle, 6);
    EXPECT_EQ(door.connect_speed, 19200);
    EXPECT_EQ(door.user_last.view(), "LEE");
    EXPECT_EQ(door.security_level, 20);
    EXPECT_EQ(door.minutes_left, 0);
    EXPECT_EQ(door.graphics_mode, graphics_plain);
    EXPECT_EQ(door.node, 0);
}

TEST_F(Door32, AnEmptyFileIsACallerAtTheConsole) {
    door.com_port = 3;
    door.connect_speed = 2400;
    door.user_first = "OLD";
    door.security_level = 5;
    door.minutes_left = 5;
    door.comm_type = comm_telnet;
    door.comm_handle = 5;
    read("");
    EXPECT_EQ(door.comm_type, comm_local);
    EXPECT_EQ(door.comm_handle, no_comm_handle);
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.com_port, 0);
    EXPECT_EQ(door.connect_speed, 0);
    EXPECT_EQ(door.user_first.view(), "");
    EXPECT_EQ(door.security_level, 0);
    EXPECT_EQ(door.minutes_left, 0);
    EXPECT_EQ(door.graphics_mode, graphics_plain);
}

}  // namespace

// The leading :: is needed: inside this function the plain name would find the function itself,
// not the string above. Do not call it while another file's globals are being initialised, as the
// string may not be built yet.
std::string readers_test::full_door32() { return ::full_door32; }
