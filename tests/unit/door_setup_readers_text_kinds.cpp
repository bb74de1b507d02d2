/*
 * Checks the readers of four line-based drop files: INFO.BBS, SFDOORS.DAT, JUMPER.DAT and
 * TRIBBS.SYS. Tests build a file from a list of lines, or change single lines by number, then run
 * the reader and compare the shared door state. The formats differ in how they treat letter case,
 * zero ports and flags, so a rule seen in one section must not be carried over to another. Short
 * and empty files are accepted, and lines that are not there count as empty text or 0. The
 * functions at the end give out one complete file of each format.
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

class TextKinds : public readers_test::ReaderTest {
protected:
    // The reader is passed in because the four formats share these steps: store the file, run, and
    // check that the result is 0 and no file is left open.
    void read(void (*reader)(), std::string_view name, const std::string& file) {
        fs.put(name, file);
        ASSERT_EQ(run(reader), 0);
        EXPECT_EQ(fs.open_handles(), 0u);
    }
};

// INFO.BBS: name, speed, port, security, local flag, (unused), minutes, ANSI flag, and a
// last line that is read and ignored.
const std::string full_info = text_file({"Audrey Horne", "9600", "1", "45", "FALSE", "0", "75", "TRUE", "FALSE"});

struct InfoNameCase {
    std::string_view line, first, last;
};

// The line is cut to 25 characters before it is split: JOHN and the space take five, which leaves
// 20 for SMITHERSONVILLEABCDE. The first space or NUL divides the names and later spaces are
// dropped, so "john q doe" gives "john" and "qdoe". Letter case is kept.
const InfoNameCase info_name_cases[] = {
    {"AB CD", "AB", "CD"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "ABCDEFGHIJKLMNOPQRSTUVWXY", ""},
    {"JOHN SMITHERSONVILLEABCDEFGH", "JOHN", "SMITHERSONVILLEABCDE"},
    {std::string_view("JOHN\0DOE", 8), "JOHN", "DOE"},
    {"john q doe", "john", "qdoe"},
    {"", "", ""},
};

class InfoBbsNames : public TextKinds, public ::testing::WithParamInterface<InfoNameCase> {};

TEST_P(InfoBbsNames, InfoBbsNameIsItsFirst25Characters) {
    const InfoNameCase& c = GetParam();
    // Line numbers count from 1 and follow the layout given above full_info.
    read(read_info_bbs, "info.bbs", numbered_file(9, {{1, c.line}}));
    EXPECT_EQ(door.user_first.view(), c.first) << c.line;
    EXPECT_EQ(door.user_last.view(), c.last) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Lines, InfoBbsNames, ::testing::ValuesIn(info_name_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.line);
});

struct InfoFlagsCase {
    std::string_view local_line, ansi_line;
    bool local;
    uint8_t mode;
};

// The two flags are compared differently. The local flag ignores case, so "true" counts, while the
// ANSI flag must be exactly "TRUE" to give mode 3. A trailing space spoils both.
const InfoFlagsCase info_flags_cases[] = {
    {"TRUE", "TRUE", true, 3}, {"true", "true", true, 1},    {"True", "True", true, 1}, {"FALSE", "FALSE", false, 1},
    {"", "", false, 1},        {"TRUE ", "TRUE ", false, 1}, {"YES", "Y", false, 1},
};

class InfoBbsFlags : public TextKinds, public ::testing::WithParamInterface<InfoFlagsCase> {};

TEST_P(InfoBbsFlags, InfoBbsFlags) {
    const InfoFlagsCase& c = GetParam();
    door.local_mode = !c.local;
    read(read_info_bbs, "info.bbs", numbered_file(9, {{5, c.local_line}, {8, c.ansi_line}}));
    EXPECT_EQ(door.local_mode, c.local) << c.local_line;
    EXPECT_EQ(door.graphics_mode, c.mode) << c.ansi_line;
}

INSTANTIATE_TEST_SUITE_P(Lines, InfoBbsFlags, ::testing::ValuesIn(info_flags_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.local_line, test_info.param.ansi_line);
});

TEST_F(TextKinds, InfoBbsNumbers) {
    // Numbers too large for their field lose the high part: port 258 is 256 + 2 and becomes 2, and
    // security 65537 is 65536 + 1 and becomes 1. The speed 38400 does not fit a signed 16-bit
    // value and must come through whole, and negative minutes are kept.
    read(read_info_bbs, "info.bbs", numbered_file(9, {{2, "38400"}, {3, "258"}, {4, "65537"}, {7, "-3"}}));
    EXPECT_EQ(door.connect_speed, 38400);
    EXPECT_EQ(door.com_port, 2);
    EXPECT_EQ(door.security_level, 1);
    EXPECT_EQ(door.minutes_left, -3);
    EXPECT_FALSE(door.local_mode) << "a port of 0 does not make this caller local; only line 5 does";
}

TEST_F(TextKinds, InfoBbsShortFile) {
    // The file ends after the local flag, so minutes and ANSI flag are absent and give 0 and mode
    // 1.
    read(read_info_bbs, "info.bbs", text_file({"Ann Lee", "2400", "2", "10", "TRUE"}));
    EXPECT_EQ(door.user_last.view(), "Lee");
    EXPECT_EQ(door.security_level, 10);
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.minutes_left, 0);
    EXPECT_EQ(door.graphics_mode, 1);
}

TEST_F(TextKinds, InfoBbsEmptyFile) {
    // Both fields start with values that an empty file must reset. An empty INFO.BBS leaves the
    // caller remote, where the other three formats make the caller local.
    door.local_mode = true;
    door.com_port = 2;
    read(read_info_bbs, "info.bbs", "");
    EXPECT_FALSE(door.local_mode);
    EXPECT_EQ(door.com_port, 0);
    EXPECT_EQ(door.connect_speed, 0);
    EXPECT_EQ(door.user_first.view(), "");
    EXPECT_EQ(door.graphics_mode, 1);
}

// SFDOORS.DAT: node, name, first name, alias, speed, port, minutes, time of day, the door
// path, ANSI flag, security, and the flags that follow.
const std::string full_sfdoors =
    text_file({"1", "shelly johnson", "shelly", "SHELLY", "19200", "2", "55", "12:00:00", "C:\\SF\\DOORS\\", "TRUE",
               "25", "0", "FALSE", "FALSE", "0", "0", "0", "0", "FALSE"});

struct SfdoorsCase {
    std::string_view speed, port, ansi;
    bool local;
    uint8_t mode;
};

// Only the port counts: speed 0 with port 1 is still remote. Port 256 is local because it is
// reduced to one byte and becomes 0. The ANSI flag ignores case here, unlike in INFO.BBS, but a
// trailing space still makes it false.
const SfdoorsCase sfdoors_cases[] = {
    {"0", "1", "TRUE", false, 3}, {"2400", "0", "true", true, 3}, {"2400", "1", "True", false, 3},
    {"0", "0", "FALSE", true, 1}, {"", "", "", true, 1},          {"2400", "256", "TRUE ", true, 1},
};

class SfdoorsLocal : public TextKinds, public ::testing::WithParamInterface<SfdoorsCase> {};

TEST_P(SfdoorsLocal, SfdoorsThePortDecidesWhetherTheCallerIsLocal) {
    const SfdoorsCase& c = GetParam();
    door.local_mode = !c.local;
    read(read_sfdoors, "sfdoors.dat", numbered_file(11, {{5, c.speed}, {6, c.port}, {10, c.ansi}}));
    EXPECT_EQ(door.local_mode, c.local) << c.speed << "/" << c.port;
    EXPECT_EQ(door.graphics_mode, c.mode) << c.ansi;
}

INSTANTIATE_TEST_SUITE_P(Lines, SfdoorsLocal, ::testing::ValuesIn(sfdoors_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.speed, test_info.param.port, test_info.param.ansi);
});

TEST_F(TextKinds, SfdoorsShortFile) {
    read(read_sfdoors, "sfdoors.dat", text_file({"1", "ann lee", "ann", "ANN", "2400", "1", "30"}));
    EXPECT_EQ(door.user_first.view(), "ANN");
    EXPECT_EQ(door.minutes_left, 30);
    EXPECT_EQ(door.graphics_mode, 1);
    EXPECT_EQ(door.security_level, 0);
}

TEST_F(TextKinds, SfdoorsEmptyFile) {
    read(read_sfdoors, "sfdoors.dat", "");
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.user_first.view(), "");
    EXPECT_EQ(door.connect_speed, 0);
    EXPECT_EQ(door.graphics_mode, 1);
}

// JUMPER.DAT: BBS name, sysop's names, node, the caller's first and last name, city,
// minutes, port, speed, and the flags down to colour.
std::string jumper(std::string_view port = "1", std::string_view speed = "2400", std::string_view ansi = "TRUE",
                   std::string_view color = "TRUE") {
    return text_file({"Double R BBS", "Norma", "Jennings", "1", "Bobby", "briggs", "Twin Peaks", "40", port, speed,
                      "FALSE", "FALSE", "0", "0", ansi, color, "FALSE"});
}

struct JumperGraphicsCase {
    std::string_view ansi, color;
    uint8_t mode;
};

// An exact "TRUE" for colour gives mode 3 whatever the ANSI flag says. Mode 2 needs ANSI "TRUE"
// together with colour exactly "FALSE"; an empty, lower-case or padded colour flag gives 1 and not
// 2.
const JumperGraphicsCase jumper_graphics_cases[] = {
    {"TRUE", "FALSE", 2}, {"TRUE", "TRUE", 3}, {"FALSE", "TRUE", 3}, {"FALSE", "FALSE", 1}, {"true", "FALSE", 1},
    {"TRUE", "false", 1}, {"", "", 1},         {"TRUE", "", 1},      {"", "TRUE", 3},       {"TRUE", "TRUE ", 1},
};

class JumperGraphics : public TextKinds, public ::testing::WithParamInterface<JumperGraphicsCase> {};

TEST_P(JumperGraphics, JumperGraphicsRule) {
    const JumperGraphicsCase& c = GetParam();
    read(read_jumper, "jumper.dat", jumper("1", "2400", c.ansi, c.color));
    EXPECT_EQ(door.graphics_mode, c.mode) << c.ansi << "/" << c.color;
}

INSTANTIATE_TEST_SUITE_P(Flags, JumperGraphics, ::testing::ValuesIn(jumper_graphics_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.ansi, test_info.param.color);
});

struct JumperLocalCase {
    std::string_view port, speed;
    bool local;
};

class JumperLocal : public TextKinds, public ::testing::WithParamInterface<JumperLocalCase> {};

// Either value at zero is enough, unlike in SFDOORS.DAT, where the speed has no say. Port 256
// again becomes 0. The flag starts as true, so the reader has to clear it for the one remote case.
TEST_P(JumperLocal, JumperZeroPortOrSpeedMakesTheCallerLocal) {
    const JumperLocalCase& c = GetParam();
    door.local_mode = true;
    read(read_jumper, "jumper.dat", jumper(c.port, c.speed));
    EXPECT_EQ(door.local_mode, c.local) << c.port << "/" << c.speed;
}

INSTANTIATE_TEST_SUITE_P(PortsAndSpeeds, JumperLocal,
                         ::testing::Values(JumperLocalCase{"1", "2400", false}, JumperLocalCase{"0", "2400", true},
                                           JumperLocalCase{"1", "0", true}, JumperLocalCase{"0", "0", true},
                                           JumperLocalCase{"256", "9600", true}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param.port,
                                                           test_info.param.speed);
                         });

TEST_F(TextKinds, JumperShortFile) {
    // Ten lines reach just as far as the speed. The caller is remote because port and speed are
    // both there and not zero, while the absent flags give mode 1.
    read(read_jumper, "jumper.dat", text_file({"B", "S", "O", "1", "ann", "lee", "X", "20", "2", "9600"}));
    EXPECT_EQ(door.user_first.view(), "ann");
    EXPECT_EQ(door.connect_speed, 9600);
    EXPECT_FALSE(door.local_mode);
    EXPECT_EQ(door.graphics_mode, 1);
}

TEST_F(TextKinds, JumperEmptyFile) {
    // An old name is put in first, so the test fails if the reader skips a line that is not there
    // and does not clear the field.
    door.user_first = "OLD";
    read(read_jumper, "jumper.dat", "");
    EXPECT_EQ(door.user_first.view(), "");
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.minutes_left, 0);
    EXPECT_EQ(door.graphics_mode, 1);
}

TEST_F(TextKinds, JumperNamesAreCutToTheirFields) {
    // 45 characters are more than either name can hold, and both must come out as the first 30.
    // The names are not put in capitals.
    const std::string long_name(45, 'n');
    read(read_jumper, "jumper.dat", numbered_file(16, {{5, long_name}, {6, long_name}}));
    EXPECT_EQ(door.user_first.view(), long_name.substr(0, 30));
    EXPECT_EQ(door.user_last.view(), long_name.substr(0, 30));
}

// TRIBBS.SYS: user number, name, password, security, expert flag, ANSI, minutes, phone,
// city, birth date, node, port, connect speed, port speed, and the lines after.
std::string tribbs(std::string_view port = "2", std::string_view connect = "14400",
                   std::string_view port_speed = "38400", std::string_view ansi = "Y", std::string_view node = "3") {
    return text_file({"117", "leland palmer", "SECRET", "50", "N", ansi, "35", "555-010-2222", "Twin Peaks, WA",
                      "04/08/49", node, port, connect, port_speed, "N", "Y", "Great Northern BBS", "Ben Horne", "0"});
}

struct TribbsSpeedCase {
    std::string_view port, connect, port_speed;
    int32_t speed;
    bool local;
};

// The speed stored is the port speed, never the connect speed, but a zero in either of them or in
// the port makes the caller local. With connect speed 0 and port speed 19200 the caller is local
// and the speed is still 19200.
const TribbsSpeedCase tribbs_speed_cases[] = {
    {"2", "2400", "19200", 19200, false}, {"2", "2400", "0", 0, true},
    {"2", "0", "19200", 19200, true},  // once local, always local
    {"0", "2400", "19200", 19200, true},  {"2", "2400", "", 0, true},
};

class TribbsSpeeds : public TextKinds, public ::testing::WithParamInterface<TribbsSpeedCase> {};

TEST_P(TribbsSpeeds, TribbsSpeedsPortAndLocalCaller) {
    const TribbsSpeedCase& c = GetParam();
    // None of the cases expects 57600, so this value shows up if the reader does not replace the
    // locked speed.
    door.locked_speed = 57600;
    read(read_tribbs, "tribbs.sys", tribbs(c.port, c.connect, c.port_speed));
    EXPECT_EQ(door.connect_speed, c.speed) << c.connect << "/" << c.port_speed;
    EXPECT_EQ(door.locked_speed, c.speed) << c.connect << "/" << c.port_speed;
    EXPECT_EQ(door.local_mode, c.local) << c.port << "/" << c.connect << "/" << c.port_speed;
}

INSTANTIATE_TEST_SUITE_P(Lines, TribbsSpeeds, ::testing::ValuesIn(tribbs_speed_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.port, test_info.param.connect,
                                  test_info.param.port_speed);
});

struct TribbsAnsiCase {
    std::string_view ansi, node;
    uint8_t mode, node_number;
};

class TribbsAnsiAndNode : public TextKinds, public ::testing::WithParamInterface<TribbsAnsiCase> {};

// Only a capital "Y" alone gives mode 3; "YES" and "y" give 1. The node is kept in one byte, so
// 256 becomes 0, and "$FF" is read as hexadecimal 255. Node 7 is set beforehand and expected by no
// case.
TEST_P(TribbsAnsiAndNode, TribbsAnsiAndNode) {
    const TribbsAnsiCase& c = GetParam();
    door.node = 7;
    read(read_tribbs, "tribbs.sys", tribbs("1", "2400", "2400", c.ansi, c.node));
    EXPECT_EQ(door.graphics_mode, c.mode) << c.ansi;
    EXPECT_EQ(door.node, c.node_number) << c.node;
}

INSTANTIATE_TEST_SUITE_P(Lines, TribbsAnsiAndNode,
                         ::testing::Values(TribbsAnsiCase{"Y", "3", 3, 3}, TribbsAnsiCase{"y", "12", 1, 12},
                                           TribbsAnsiCase{"N", "256", 1, 0}, TribbsAnsiCase{"", "", 1, 0},
                                           TribbsAnsiCase{"YES", "$FF", 1, 255}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param.ansi, test_info.param.node);
                         });

TEST_F(TextKinds, TribbsShortFile) {
    door.node = 4;
    read(read_tribbs, "tribbs.sys", text_file({"1", "ann lee", "x", "10", "N", "Y", "20"}));
    EXPECT_EQ(door.user_last.view(), "LEE");
    EXPECT_EQ(door.graphics_mode, 3);
    EXPECT_EQ(door.minutes_left, 20);
    EXPECT_EQ(door.node, 0) << "the missing node line reads as 0";
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.connect_speed, 0);
}

TEST_F(TextKinds, TribbsEmptyFile) {
    // The locked speed must be cleared even by an empty file, since the reader sets it from the
    // port speed, which is then 0.
    door.locked_speed = 2400;
    read(read_tribbs, "tribbs.sys", "");
    EXPECT_EQ(door.user_first.view(), "");
    EXPECT_EQ(door.locked_speed, 0);
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.graphics_mode, 1);
}

}  // namespace

// Returns a copy of a constant that is built at program start, so it must not be called while
// other globals are still being initialised.
std::string readers_test::full_info_bbs() { return full_info; }
// The leading :: is needed: inside this function the plain name would find the function itself
// before the constant of the same name.
std::string readers_test::full_sfdoors() { return ::full_sfdoors; }
std::string readers_test::full_jumper() { return jumper(); }
std::string readers_test::full_tribbs() { return tribbs(); }
