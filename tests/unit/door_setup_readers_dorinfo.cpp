/*
 * Runs read_dorinfo over DORINFO files built in memory and checks the door state it leaves. The
 * drop kind and node decide which file name is opened, and the kind also decides how the graphics
 * code counts, so tests set both before they run the reader. Most files come from one builder
 * whose defaults describe a remote caller; a test replaces just the lines it is about. Other tests
 * cover missing files, short files, line ends and Ctrl-Z, and the default file is shared with the
 * suite that compares the readers.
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

// DORINFO1.DEF as a BBS writes it: BBS name, sysop's names, port, speed, networked flag,
// caller's names, location, graphics, security, minutes.
std::string dorinfo(std::string_view port = "COM2", std::string_view speed = "19200 BAUD,N,8,1",
                    std::string_view graphics = "1", std::string_view first = "Dale",
                    std::string_view last = "Cooper") {
    return text_file({"The Quillhaven BBS", "JORVE", "MALTRY", port, speed, "0", first, last, "Twin Peaks, WA",
                      graphics, "110", "45"});
}

class Dorinfo : public readers_test::ReaderTest {
protected:
    // Kind and node are set after the base SetUp, which resets the door state. Together they
    // select DORINFO1.DEF, the default name in read().
    void SetUp() override {
        ReaderTest::SetUp();
        door.drop_kind = drop_rbbs;
        door.node = 1;
    }
    // A test that changes the kind, node or path must pass the name they lead to, since the file
    // is stored under the name given here.
    void read(const std::string& file, std::string_view name = "DORINFO1.DEF") {
        fs.put(name, file);
        ASSERT_EQ(run(read_dorinfo), 0);
        EXPECT_EQ(fs.open_handles(), 0u);
    }
};

// Nodes 0 to 9 are one digit and 10 to 35 one letter, counted from A: 12 is two past 10 and gives
// C, 35 gives Z. From 36 on the suffix is the plain decimal number again, so it grows to two or
// three characters.
TEST_F(Dorinfo, NodeSuffix) {
    const struct {
        int n;
        std::string_view suffix;
    } cases[] = {{0, "0"},  {1, "1"},  {9, "9"},   {10, "A"},  {11, "B"},   {12, "C"},
                 {34, "Y"}, {35, "Z"}, {36, "36"}, {99, "99"}, {255, "255"}};
    for (const auto& c : cases) EXPECT_EQ(node_suffix(c.n), c.suffix) << c.n;
}

// A kind and node, and the file name they make (or the message naming it when it is missing).
struct FileNameCase {
    uint8_t kind;
    uint8_t node;
    std::string_view name;
};

std::string file_name_case_name(const ::testing::TestParamInfo<FileNameCase>& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.kind, test_info.param.node);
}

// drop_dorinfo1 ignores the node: node 12 opens DORINFO1.DEF there, but DORINFOC.DEF under
// drop_rbbs.
const FileNameCase file_name_cases[] = {
    {drop_rbbs, 3, "DORINFO3.DEF"},     {drop_rbbs, 12, "DORINFOC.DEF"},     {drop_rbbs, 36, "DORINFO36.DEF"},
    {drop_rbbs, 10, "DORINFOA.DEF"},    {drop_quick, 35, "DORINFOZ.DEF"},    {drop_quick, 0, "DORINFO0.DEF"},
    {drop_dorinfo1, 5, "DORINFO1.DEF"}, {drop_dorinfo1, 12, "DORINFO1.DEF"},
};

class DorinfoFileNames : public Dorinfo, public ::testing::WithParamInterface<FileNameCase> {};

TEST_P(DorinfoFileNames, FileNameFromKindAndNode) {
    const FileNameCase& c = GetParam();
    door.drop_kind = c.kind;
    door.node = c.node;
    // A decoy under another node's name must not be taken.
    fs.put(c.name == "DORINFO1.DEF" ? "DORINFO2.DEF" : "DORINFO1.DEF", dorinfo("COM1", "1200 BAUD", "0", "Wrong"));
    // Both files are in place before the reader runs and differ only in the first name, so a wrong
    // choice of file shows as WRONG instead of RIGHT.
    read(dorinfo("COM1", "1200 BAUD", "0", "Right"), c.name);
    EXPECT_EQ(door.user_first.view(), "RIGHT") << c.name;
}

INSTANTIATE_TEST_SUITE_P(KindsAndNodes, DorinfoFileNames, ::testing::ValuesIn(file_name_cases), file_name_case_name);

class DorinfoMissingFile : public Dorinfo, public ::testing::WithParamInterface<FileNameCase> {};

// For this suite the name field of a row holds the whole screen message, not the bare file name.
TEST_P(DorinfoMissingFile, AMissingFileNamesItWithoutTheDirectory) {
    const FileNameCase& c = GetParam();
    door.drop_kind = c.kind;
    door.node = c.node;
    door.drop_path = "C:\\BBS\\NODE7\\";
    fs.put("DORINFO7.DEF", dorinfo());  // in the current directory, not under the drop path
    // A missing file also ends with exit code 0, so the code alone cannot tell it from a
    // successful read; the screen has to be checked.
    EXPECT_EQ(run(read_dorinfo), 0);
    EXPECT_EQ(screen_lines(), std::vector<std::string>{std::string(c.name)});
    // The beeps and the two seconds are counted by the test machine.
    EXPECT_EQ(test::machine().console.beeps, 4);
    EXPECT_EQ(test::machine().clock.elapsed_ms, 2000u);
}

INSTANTIATE_TEST_SUITE_P(KindsAndNodes, DorinfoMissingFile,
                         ::testing::Values(FileNameCase{drop_rbbs, 12, "ERROR: Can't open DORINFOC.DEF"},
                                           FileNameCase{drop_quick, 36, "ERROR: Can't open DORINFO36.DEF"},
                                           FileNameCase{drop_dorinfo1, 7, "ERROR: Can't open DORINFO1.DEF"}),
                         file_name_case_name);

TEST_F(Dorinfo, FileUnderTheDropPathFoundWhateverItsCase) {
    // The mixed path leads to a file stored in lower case. Node 3 must still choose the suffix, so
    // the stored name ends in dorinfo3.def.
    door.drop_path = "/HOME/BBS/NODE1\\";
    door.node = 3;
    read(dorinfo(), "/home/bbs/node1/dorinfo3.def");
    EXPECT_EQ(door.user_first.view(), "DALE");
}

struct PortCase {
    std::string_view line;
    uint8_t port;
    bool local;
};

// Just the fourth character counts: "COM10" is port 1, "XYZ4" is port 4 and "COM 2" has a space
// there, which gives 0. Port 0 makes the caller local. DOOR.SYS differs, as it reads more than one
// digit.
const PortCase port_cases[] = {
    {"COM2", 2, false}, {"COM0", 0, true}, {"COM1", 1, false}, {"COM10", 1, false}, {"XYZ4", 4, false},
    {"COM", 0, true},   {"", 0, true},     {"COMX", 0, true},  {"COM 2", 0, true},  {"com3", 3, false},
};

class DorinfoPorts : public Dorinfo, public ::testing::WithParamInterface<PortCase> {};

TEST_P(DorinfoPorts, PortFromTheFourthCharacter) {
    const PortCase& c = GetParam();
    // The opposite start value shows that the reader both sets and clears local_mode.
    door.local_mode = !c.local;
    read(dorinfo(c.line, "19200 BAUD,N,8,1"));
    EXPECT_EQ(door.com_port, c.port) << c.line;
    EXPECT_EQ(door.local_mode, c.local) << c.line;
    EXPECT_EQ(door.connect_speed, 19200) << "a local port does not change the speed";
}

INSTANTIATE_TEST_SUITE_P(Lines, DorinfoPorts, ::testing::ValuesIn(port_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.line);
});

struct SpeedCase {
    std::string_view line;
    int32_t speed;
    bool local;
};

// The number is what stands before the first "BAUD", in either case, less the one character next
// to the word. So "2400BAUD" loses its last digit and gives 240, and "9600 BAUD 2400 BAUD" gives
// 9600. Leading spaces are accepted, and $ starts a hexadecimal number: $4B0 is 4*256 + 11*16 =
// 1200. A speed of 0 makes the caller local, but -1 does not.
const SpeedCase speed_cases[] = {
    {"19200 BAUD,N,8,1", 19200, false},
    {"38400 BAUD-R,N,8,1", 38400, false},
    {"2400 baud", 2400, false},
    {"0 BAUD", 0, true},
    {"LOCAL", 0, true},
    {"LOCAL BAUD", 0, true},
    {"LOCALBAUD", 0, true},
    {"2400BAUD", 240, false},  // the character before the word is dropped
    {" 2400 BAUD", 2400, false},
    {"  2400 BAUD", 2400, false},
    {"2400  BAUD", 0, true},  // "2400 ": a trailing space is no number
    {"BAUD", 0, true},
    {"19200", 0, true},  // no "BAUD": nothing taken
    {"", 0, true},
    {"$4B0 BAUD", 1200, false},
    {"-1 BAUD", -1, false},
    {"9600 BAUD 2400 BAUD", 9600, false},
};

class DorinfoSpeeds : public Dorinfo, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(DorinfoSpeeds, SpeedInFrontOfBaud) {
    const SpeedCase& c = GetParam();
    door.local_mode = !c.local;
    // COM1 is not local by itself, so a local result here can come only from the speed. With the
    // port tests this shows that either a port of 0 or a speed of 0 is enough.
    read(dorinfo("COM1", c.line));
    EXPECT_EQ(door.connect_speed, c.speed) << c.line;
    EXPECT_EQ(door.local_mode, c.local) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Lines, DorinfoSpeeds, ::testing::ValuesIn(speed_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.line);
});

struct GraphicsCase {
    uint8_t kind;
    bool color1;
    std::string_view line;
    uint8_t mode;
};

// The mode is the low byte of the code plus 1, plus another 1 when color_code_one is set. Code 1
// thus gives 2 for drop_rbbs and 3 for drop_quick. Code 255 gives 256, stored as 0, or 257, stored
// as 1. Text that is no number, such as "1" with a tab after it, counts as code 0. The two extreme
// codes show that the sum wraps instead of failing.
const GraphicsCase graphics_cases[] = {
    {drop_quick, false, "1", 3},         {drop_dorinfo1, false, "1", 3}, {drop_rbbs, false, "1", 2},
    {drop_rbbs, true, "1", 3},           {drop_quick, false, "0", 2},    {drop_rbbs, false, "0", 1},
    {drop_rbbs, false, " 1 ", 2},        {drop_rbbs, false, "2", 3},     {drop_rbbs, false, "x", 1},
    {drop_rbbs, false, "", 1},           {drop_rbbs, false, "255", 0},   {drop_quick, false, "255", 1},
    {drop_rbbs, false, "-1", 0},         {drop_rbbs, false, "1\t", 1},   {drop_quick, false, "-2147483648", 2},
    {drop_rbbs, false, "2147483647", 0},
};

class DorinfoGraphics : public Dorinfo, public ::testing::WithParamInterface<GraphicsCase> {};

TEST_P(DorinfoGraphics, GraphicsCodeAndTheColorRule) {
    const GraphicsCase& c = GetParam();
    door.drop_kind = c.kind;
    // For drop_rbbs this flag is taken as it was set beforehand; the other two kinds turn it on
    // themselves, even when it starts as false.
    door.color_code_one = c.color1;
    read(dorinfo("COM2", "2400 BAUD", c.line));
    // The cast prints the kind as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(door.graphics_mode, c.mode) << int(c.kind) << " " << c.color1 << " '" << c.line << "'";
    EXPECT_EQ(door.color_code_one, c.color1 || c.kind != drop_rbbs) << "kinds 3 and 9 keep it set";
}

INSTANTIATE_TEST_SUITE_P(Codes, DorinfoGraphics, ::testing::ValuesIn(graphics_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.kind, test_info.param.color1, test_info.param.line);
});

TEST_F(Dorinfo, NamesAreWholeLinesCutAndUpperCased) {
    // Each name has its own line here, so "mary ann" stays one first name with its space, where
    // DOOR.SYS would split it. The last name is 41 characters long and is cut to 30, which also
    // drops the high character at its end.
    read(dorinfo("COM2", "2400 BAUD", "1", "mary ann", std::string(40, 'q') + "\x81"));
    EXPECT_EQ(door.user_first.view(), "MARY ANN");
    EXPECT_EQ(door.user_last.view(), std::string(30, 'Q'));
}

TEST_F(Dorinfo, NamesKeepTheirHighAndPunctuationCharacters) {
    // Upper-casing leaves the byte 0x81 as it is. The hexadecimal escape ends before the r because
    // that is not a hexadecimal digit; a letter from a to f there would become part of it.
    read(dorinfo("COM2", "2400 BAUD", "1", "j\x81rgen", "o'brien-smith"));
    EXPECT_EQ(door.user_first.view(), "J\x81RGEN");
    EXPECT_EQ(door.user_last.view(), "O'BRIEN-SMITH");
}

struct NumbersCase {
    std::string_view security, minutes;
    uint16_t security_level;
    int16_t minutes_left;
};

class DorinfoNumbers : public Dorinfo, public ::testing::WithParamInterface<NumbersCase> {};

TEST_P(DorinfoNumbers, NumbersKeepTheLowBitsOfTheirFields) {
    const NumbersCase& c = GetParam();
    std::string file = numbered_file(12, {{4, "COM1"}, {5, "2400 BAUD"}, {11, c.security}, {12, c.minutes}});
    read(file);
    EXPECT_EQ(door.security_level, c.security_level) << c.security;
    EXPECT_EQ(door.minutes_left, c.minutes_left) << c.minutes;
}

// Both fields keep 16 bits, but only the minutes are signed: 65536 becomes 0, 40000 becomes 40000
// - 65536 = -25536, and a security of -1 becomes 65535. $FF and $10 are hexadecimal, 255 and 16. A
// leading space is accepted and a trailing one gives 0.
INSTANTIATE_TEST_SUITE_P(Fields, DorinfoNumbers,
                         ::testing::Values(NumbersCase{"65535", "9000", 65535, 9000},
                                           NumbersCase{"65536", "40000", 0, -25536}, NumbersCase{"-1", "-5", 65535, -5},
                                           NumbersCase{"$FF", "$10", 255, 16}, NumbersCase{"10 ", " 60", 0, 60},
                                           NumbersCase{"", "", 0, 0}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param.security,
                                                           test_info.param.minutes);
                         });

TEST_F(Dorinfo, AShortFileReadsItsMissingLinesAsEmpty) {
    door.local_mode = false;
    door.user_first = "OLD";
    read(text_file({"BBS", "S", "O", "COM3", "2400 BAUD", "0", "Ann"}));
    EXPECT_EQ(door.com_port, 3);
    EXPECT_EQ(door.connect_speed, 2400);
    EXPECT_FALSE(door.local_mode);
    EXPECT_EQ(door.user_first.view(), "ANN");
    EXPECT_EQ(door.user_last.view(), "");
    EXPECT_EQ(door.graphics_mode, 1);
    EXPECT_EQ(door.security_level, 0);
    EXPECT_EQ(door.minutes_left, 0);
}

TEST_F(Dorinfo, AnEmptyFileReadsAsEmptyLines) {
    // Stale values show that missing lines really overwrite the fields with empty text or 0.
    door.user_first = "OLD";
    door.com_port = 2;
    door.connect_speed = 2400;
    door.security_level = 9;
    door.minutes_left = 9;
    read("");
    EXPECT_EQ(door.com_port, 0);
    EXPECT_EQ(door.connect_speed, 0);
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.user_first.view(), "");
    EXPECT_EQ(door.graphics_mode, 1);
    EXPECT_EQ(door.security_level, 0);
    EXPECT_EQ(door.minutes_left, 0);
}

class DorinfoLineEnds : public Dorinfo, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(DorinfoLineEnds, LineEndsAndCtrlZ) {
    // dorinfo() ends its lines with CR LF, so this file is built directly with a lone LF or a lone
    // CR.
    read(text_file({"B", "S", "O", "COM2", "2400 BAUD", "0", "Ann", "Lee", "X", "1", "5", "30"}, GetParam()));
    EXPECT_EQ(door.user_last.view(), "LEE");
    EXPECT_EQ(door.minutes_left, 30);
}

INSTANTIATE_TEST_SUITE_P(Ends, DorinfoLineEnds, ::testing::Values(std::string_view("\n"), std::string_view("\r")),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, test_info.param);
                         });

TEST_F(Dorinfo, CtrlZEndsTheFile) {
    // Text before the Ctrl-Z on the same line still counts, so the last name is read. The lines
    // after it are present in the file but read as empty.
    read(text_file({"B", "S", "O", "COM2", "2400 BAUD", "0", "Ann", "Lee\x1a", "X", "1", "5", "30"}));
    EXPECT_EQ(door.user_last.view(), "LEE");
    EXPECT_EQ(door.security_level, 0) << "nothing after the Ctrl-Z";
    EXPECT_EQ(door.minutes_left, 0);
}

}  // namespace

// The default arguments give a file with a usable value on each line the reader takes.
std::string readers_test::full_dorinfo() { return dorinfo(); }
