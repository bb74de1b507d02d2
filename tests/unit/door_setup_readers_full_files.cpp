/*
 * Puts ten drop file readers through one common test, each with a complete file for a remote
 * caller. A row holds the door state before the run, the file and the state and screen expected
 * after it. The file texts come from functions declared in the fixture header, so they are the
 * same ones the readers' own tests use. Optional values keep the rows short: an unset one is
 * neither applied before the run nor checked after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/setup/door_state.h"
#include "door/setup/drop_readers.h"
#include "tests/unit/door_setup_readers_fixture.h"

namespace {

using readers_test::screen_lines;

// The door state a row starts from, beyond its drop kind and a local caller; a field left
// unset keeps its start-of-program value.
struct Before {
    // Some rows set a security level where 0 is expected afterwards, such as 99 for pcboard_old
    // and 77 for jumper. This shows that the reader clears the field and does not merely leave it
    // alone.
    std::optional<uint16_t> security{};
    std::optional<uint8_t> port{};
    std::optional<uint8_t> node{};
    std::optional<int32_t> locked_speed{};
    std::optional<std::string_view> first{};
    std::optional<std::string_view> bbs{}, sysop_first{}, sysop_last{};
    // The test expects a remote caller in each row, so starting as local shows that the reader
    // changes the flag. Only pcboard_new starts with it already false.
    bool local = true;
};

// What every reader must leave; the fields only some formats carry are checked where set.
struct After {
    // Rows without field names rely on this order: names, speed, port, graphics, security,
    // minutes, screen. A field inserted in between would shift their values.
    std::string_view first, last;
    int32_t speed;
    uint8_t port;
    uint8_t graphics;
    uint16_t security;
    int16_t minutes;
    // Always compared, unlike the optional fields below: an empty list means that the reader must
    // print nothing.
    std::vector<std::string> screen;
    std::optional<uint8_t> node{};
    std::optional<int32_t> locked_speed{};
    std::optional<std::string_view> bbs{}, sysop_first{}, sysop_last{};
    std::optional<bool> color_code_one{};
};

struct FullFile {
    const char* what;
    void (*read)();
    uint8_t kind;
    std::string_view name;
    // A function, not a string, because the table is built during static initialization, when the
    // string constants of other source files may not exist yet. The call happens inside the test,
    // after they are ready.
    std::string (*contents)();
    Before before;
    After after;
};

// The expected values tend to differ from the start values, so that a skipped field shows. For
// tribbs the node goes from 1 to 3 and the lock from 57600 to 38400, while door32 changes the node
// from 1 to 7 but must keep the lock at 57600. The minutes of pcboard_new are 0x0123, or 291,
// whose two bytes differ: read in the wrong order they would give 0x2301.
const FullFile full_files[] = {
    {"chain_txt",
     read_chain_txt,
     drop_wwiv,
     "chain.txt",
     readers_test::full_chain_txt,
     {.bbs = "The Quillhaven BBS", .sysop_first = "JORVE", .sysop_last = "MALTRY"},
     // Upper-casing the caller's names is the dispatch's.
     {.first = "Dale",
      .last = "Cooper",
      .speed = 14400,
      .port = 2,
      .graphics = 3,
      .security = 80,
      .minutes = 60,
      .screen = {"Opening file \"Chain.txt\""},
      .locked_speed = 0,
      .bbs = "Great Northern BBS",
      .sysop_first = "Harry",
      .sysop_last = "Truman"}},
    // The port speed of line 2 is not used.
    {"door_sys",
     read_door_sys,
     drop_doorsys,
     "DOOR.SYS",
     readers_test::full_door_sys,
     {},
     {.first = "LAURA",
      .last = "PALMER",
      .speed = 28800,
      .port = 2,
      .graphics = 3,
      .security = 30,
      .minutes = 90,
      .screen = {"Opening \"DOOR.SYS\"."},
      .locked_speed = 0}},
    // Kind 7: graphics code 1 is ANSI without colour. The sysop's lines are not used, and
    // the reader announces nothing.
    {"dorinfo",
     read_dorinfo,
     drop_rbbs,
     "DORINFO1.DEF",
     readers_test::full_dorinfo,
     {.security = 1, .node = 1},
     {.first = "DALE",
      .last = "COOPER",
      .speed = 19200,
      .port = 2,
      .graphics = 2,
      .security = 110,
      .minutes = 45,
      .screen = {},
      .bbs = "",
      .sysop_first = "",
      .color_code_one = false}},
    // The old layout names no port: it stays as the control file set it; (54000 + 3600 -
    // 52200) / 60 minutes; the layout announces nothing.
    {"pcboard_old",
     read_pcboard_old,
     drop_pcb12,
     "PCBOARD.SYS",
     readers_test::full_pcboard_old,
     {.security = 99, .port = 2, .first = "STALE"},
     {"ROBERT", "PAULSON", 9600, 2, 3, 0, 90, {}}},
    {"pcboard_new",
     read_pcboard_new,
     drop_pcb14,
     "PCBoard.Sys",
     readers_test::full_pcboard_new,
     {.security = 7, .port = 4, .local = false},
     {"ROBERT", "PAULSON", 14400, 2, 3, 50, 0x0123, {}}},
    {"info_bbs",
     read_info_bbs,
     drop_phoenix,
     "INFO.BBS",
     readers_test::full_info_bbs,
     {},
     {"Audrey", "Horne", 9600, 1, 3, 45, 75, {"Opening file \"info.bbs\""}}},
    {"sfdoors",
     read_sfdoors,
     drop_spitfire,
     "SFDOORS.DAT",
     readers_test::full_sfdoors,
     {},
     {"SHELLY", "JOHNSON", 19200, 2, 3, 25, 55, {"Opening \"SFDOORS.DAT\"."}}},
    {"jumper",
     read_jumper,
     drop_2am,
     "JUMPER.DAT",
     readers_test::full_jumper,
     {.security = 77},
     {"Bobby", "briggs", 2400, 1, 3, 0, 40, {"Opening JUMPER.DAT"}}},
    {"tribbs",
     read_tribbs,
     drop_tribbs,
     "TRIBBS.SYS",
     readers_test::full_tribbs,
     {.security = 9, .node = 1, .locked_speed = 57600},
     {.first = "LELAND",
      .last = "PALMER",
      .speed = 38400,
      .port = 2,
      .graphics = 3,
      .security = 0,
      .minutes = 35,
      .screen = {"Opening TRIBBS.SYS"},
      .node = 3,
      .locked_speed = 38400}},
    // The BBS software's name, the record number and the alias have no field; the control
    // file's lock stays.
    {"door32",
     read_door32,
     drop_door32,
     "DOOR32.SYS",
     readers_test::full_door32,
     {.security = 9, .node = 1, .locked_speed = 57600, .bbs = "The Quillhaven BBS"},
     {.first = "NORMA",
      .last = "JENNINGS",
      .speed = 115200,
      .port = 1,
      .graphics = 3,
      .security = 45,
      .minutes = 70,
      .screen = {"Opening \"DOOR32.SYS\"."},
      .node = 7,
      .locked_speed = 57600,
      .bbs = "The Quillhaven BBS"}},
};

class FullFiles : public readers_test::ReaderTest, public ::testing::WithParamInterface<FullFile> {};

TEST_P(FullFiles, GiveEveryFieldTheirReaderReads) {
    const FullFile& c = GetParam();
    const Before& b = c.before;
    // SetUp has just reset the door state, so whatever a row does not set here still has its
    // start-of-program value.
    door.drop_kind = c.kind;
    door.local_mode = b.local;
    // The test is for presence, not for a nonzero value, so a row could also ask for an explicit 0
    // or an empty name.
    if (b.security) door.security_level = *b.security;
    if (b.port) door.com_port = *b.port;
    if (b.node) door.node = *b.node;
    if (b.locked_speed) door.locked_speed = *b.locked_speed;
    if (b.first) door.user_first = *b.first;
    if (b.bbs) door.bbs_name = *b.bbs;
    if (b.sysop_first) door.sysop_first = *b.sysop_first;
    if (b.sysop_last) door.sysop_last = *b.sysop_last;
    // The file must be stored under the name the reader looks for, and before it runs.
    fs.put(c.name, c.contents());
    ASSERT_EQ(run(c.read), 0);
    // Checked for each reader, so one that leaves its file open fails even when all its fields are
    // right.
    EXPECT_EQ(fs.open_handles(), 0u);

    const After& e = c.after;
    EXPECT_EQ(door.user_first.view(), e.first);
    EXPECT_EQ(door.user_last.view(), e.last);
    EXPECT_EQ(door.connect_speed, e.speed);
    EXPECT_EQ(door.com_port, e.port);
    // A constant, not a field of the row: each of these files describes a caller on a real port or
    // connection.
    EXPECT_FALSE(door.local_mode);
    EXPECT_EQ(door.graphics_mode, e.graphics);
    EXPECT_EQ(door.security_level, e.security);
    EXPECT_EQ(door.minutes_left, e.minutes);
    // Compares the whole screen, so an extra message fails as well as a missing one. Trailing
    // spaces and empty rows at the bottom are cut before the comparison.
    EXPECT_EQ(screen_lines(), e.screen);
    // From here on a value is compared only if the row gives one. An empty text still counts as
    // given: the dorinfo row uses it to show that the BBS name and the sysop's first name are not
    // taken from the file.
    if (e.node) {
        EXPECT_EQ(door.node, *e.node);
    }
    if (e.locked_speed) {
        EXPECT_EQ(door.locked_speed, *e.locked_speed);
    }
    if (e.bbs) {
        EXPECT_EQ(door.bbs_name.view(), *e.bbs);
    }
    if (e.sysop_first) {
        EXPECT_EQ(door.sysop_first.view(), *e.sysop_first);
    }
    if (e.sysop_last) {
        EXPECT_EQ(door.sysop_last.view(), *e.sysop_last);
    }
    if (e.color_code_one) {
        EXPECT_EQ(door.color_code_one, *e.color_code_one);
    }
}

// The label becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Readers, FullFiles, ::testing::ValuesIn(full_files),
                         [](const auto& test_info) { return std::string(test_info.param.what); });

}  // namespace
