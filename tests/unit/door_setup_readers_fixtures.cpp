/*
 * Loads sample drop files from disk, copies them into the in-memory file system under the name the
 * reader opens, and checks the door state the reader leaves. Each row pairs a sample with a reader
 * and a drop kind, and runs once with LF and once with CR LF line ends; both must give the same
 * fields. The state is filled with known values first, so the checks also catch a reader that
 * changes a field its format does not carry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>

#include "door/setup/door_state.h"
#include "door/setup/drop_readers.h"
#include "tests/support/case_names.h"
#include "tests/unit/door_setup_readers_fixture.h"

namespace {

// Drop files as BBS packages wrote them, each with LF and with CR LF line ends.
std::string fixture(std::string_view name) {
    // The path starts from this source file: two levels up is the tests directory, then
    // fixtures/dropfiles. The source tree must therefore still be where it was at build time when
    // the tests run.
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "dropfiles" / name;
    // Binary mode keeps CR LF pairs as they are on systems that would otherwise turn them into LF.
    std::ifstream in(path, std::ios::binary);
    // ASSERT cannot be used in a function that returns a value. A file that fails to open gives an
    // empty string, which the test then stops on.
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a reader must leave; fields a format does not carry are checked to be untouched.
struct Expected {
    std::string_view first, last;
    int32_t speed;
    uint8_t port;
    bool local;
    uint8_t graphics;
    uint16_t security;
    int16_t minutes;
    // These defaults are the values expected when a format names no node or connection type, so
    // only the door32 rows spell them out.
    uint8_t node = 1;
    uint8_t comm_type = comm_local;
    int32_t comm_handle = 0;
};

struct Case {
    // The sample's name on disk without its line-end suffix; opened_as is the name it gets in the
    // in-memory file system.
    std::string_view fixture;
    void (*read)();
    uint8_t kind;
    std::string_view opened_as;
    Expected expected;
};

// A start value that none of the rows expects, so a reader that failed to set the security level
// would be noticed.
constexpr uint16_t untouched_security = 4321;

// The DORINFO samples appear once per kind, and drop_dorinfo1 gives a mode one higher than
// drop_rbbs for the same file, such as 5 against 4. In the sample without BAUD the port is 1, yet
// the caller is local because the speed comes out as 0.
const Case cases[] = {
    {"DOOR.SYS.local-lf", read_door_sys, drop_doorsys, "DOOR.SYS", {"BEAN", "ZILLA", 1, 0, true, 3, 99, 452}},
    {"DOOR.SYS.com4-short", read_door_sys, drop_doorsys, "DOOR.SYS", {"FRANK", "BOYD", 19200, 4, false, 3, 9, 998}},
    {"DOOR.SYS.full-52", read_door_sys, drop_doorsys, "DOOR.SYS", {"PETE", "STONE", 0, 0, true, 3, 65535, 599}},
    // Kind 9 counts graphics code 1 as colour; kind 7 on node 1 reads the same file without.
    {"DORINFO1.DEF.com2",
     read_dorinfo,
     drop_dorinfo1,
     "DORINFO1.DEF",
     {"JASON", "KESSLER", 38400, 2, false, 3, 10, 60}},
    {"DORINFO1.DEF.com2", read_dorinfo, drop_rbbs, "DORINFO1.DEF", {"JASON", "KESSLER", 38400, 2, false, 2, 10, 60}},
    {"DORINFO1.DEF.local-baud-r",
     read_dorinfo,
     drop_dorinfo1,
     "DORINFO1.DEF",
     {"PETE", "STONE", 0, 0, true, 5, 65535, 599}},
    {"DORINFO1.DEF.local-baud-r",
     read_dorinfo,
     drop_rbbs,
     "DORINFO1.DEF",
     {"PETE", "STONE", 0, 0, true, 4, 65535, 599}},
    {"DORINFO1.DEF.no-baud-16-lines",
     read_dorinfo,
     drop_dorinfo1,
     "DORINFO1.DEF",
     {"HANNIBAL", "PLAYER", 0, 1, true, 3, 100, 9000}},
    {"DORINFO1.DEF.no-baud-16-lines",
     read_dorinfo,
     drop_rbbs,
     "DORINFO1.DEF",
     {"HANNIBAL", "PLAYER", 0, 1, true, 2, 100, 9000}},
    {"CHAIN.TXT.wwiv-31", read_chain_txt, drop_wwiv, "chain.txt", {"ANTONIN", "ARTAUD", 2400, 1, false, 3, 90, 37}},
    // The socket file names no port: the caller is on the first one. The cap of MAXTIME is
    // the dispatch's.
    {"door32.sys.telnet",
     read_door32,
     drop_door32,
     "door32.sys",
     {"MARTA", "QUELLING", 38400, 1, false, 3, 20, 57, 3, comm_telnet, 7}},
    {"door32.sys.local",
     read_door32,
     drop_door32,
     "door32.sys",
     {"JORVE", "MALTRY", 0, 0, true, 3, 255, 1440, 1, comm_local, 0}},
};

// Each file with LF line ends ("") and with CR LF ones.
class Fixtures : public readers_test::ReaderTest,
                 public ::testing::WithParamInterface<std::tuple<Case, std::string_view>> {};

TEST_P(Fixtures, EveryFileInBothLineEndsGivesTheFieldsOfItsReader) {
    const auto& [c, form] = GetParam();
    // The form is empty for LF or ".crlf", and doubles as the suffix of the file name on disk.
    const std::string name = std::string(c.fixture) + std::string(form);
    door.drop_kind = c.kind;
    door.node = 1;
    door.bbs_name = "The Quillhaven BBS";
    door.sysop_first = "JORVE";
    door.sysop_last = "MALTRY";
    door.security_level = untouched_security;
    door.locked_speed = 57600;
    const std::string contents = fixture(name);
    ASSERT_FALSE(contents.empty()) << name;
    // A sample must contain CR exactly when its name says so. If a tool had converted the line
    // ends, both runs would otherwise test the same form unnoticed.
    ASSERT_EQ(contents.find('\r') != std::string::npos, form == ".crlf") << name;
    fs.put(c.opened_as, contents);
    ASSERT_EQ(run(c.read), 0) << name;

    const Expected& e = c.expected;
    EXPECT_EQ(door.user_first.view(), e.first) << name;
    EXPECT_EQ(door.user_last.view(), e.last) << name;
    EXPECT_EQ(door.connect_speed, e.speed) << name;
    EXPECT_EQ(door.com_port, e.port) << name;
    EXPECT_EQ(door.local_mode, e.local) << name;
    EXPECT_EQ(door.graphics_mode, e.graphics) << name;
    EXPECT_EQ(door.security_level, e.security) << name;
    EXPECT_EQ(door.minutes_left, e.minutes) << name;
    // The lock set above must survive: none of these readers may replace it with the caller's
    // speed.
    EXPECT_EQ(door.locked_speed, 57600) << name;
    EXPECT_EQ(door.node, e.node) << name;
    EXPECT_EQ(door.comm_type, e.comm_type) << name;
    EXPECT_EQ(door.comm_handle, e.comm_handle) << name;
    // Of these readers only read_chain_txt takes the names of the BBS and the sysop from its file;
    // the others must leave those set above.
    if (c.read == read_chain_txt) {
        EXPECT_EQ(door.bbs_name.view(), "//\\/\\aize BBS") << name;
        EXPECT_EQ(door.sysop_first.view(), "The") << name;
        EXPECT_EQ(door.sysop_last.view(), "Doctor") << name;
    } else {
        EXPECT_EQ(door.bbs_name.view(), "The Quillhaven BBS") << name;
        EXPECT_EQ(door.sysop_first.view(), "JORVE") << name;
        EXPECT_EQ(door.sysop_last.view(), "MALTRY") << name;
    }
    // Among the kinds used here only drop_dorinfo1 turns this flag on; drop_rbbs must leave it off
    // even though it uses the same reader.
    EXPECT_EQ(door.color_code_one, c.kind == drop_dorinfo1) << name;
}

INSTANTIATE_TEST_SUITE_P(DropFiles, Fixtures,
                         ::testing::Combine(::testing::ValuesIn(cases), ::testing::Values("", ".crlf")),
                         [](const auto& test_info) {
                             const Case& c = std::get<0>(test_info.param);
                             // The kind is part of the name because the same DORINFO sample is
                             // used with two kinds. The suffix is turned into "lf" or "crlf",
                             // since an empty text would not show which form failed.
                             return test::fields_case_name(test_info.index, c.fixture, static_cast<int>(c.kind),
                                                           std::get<1>(test_info.param).empty() ? "lf" : "crlf");
                         });

}  // namespace
