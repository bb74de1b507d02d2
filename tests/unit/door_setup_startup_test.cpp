/*
 * Runs the door's start-up on a simulated machine and checks the state it leaves in door, the
 * sysop's screen and the bytes sent to the caller. Control file, drop file and options are put in
 * place first; then start types the keys and runs run_startup as a whole program, so an early end
 * comes back as an exit code. The started flag tells a completed start from an early end, since
 * both can return 0. In the remote cases an idle hook plays the caller's terminal while start-up
 * waits.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "door/setup/door_state.h"
#include "door/terminal/startup.h"
#include "door/terminal/toolkit_init.h"
#include "pc/idle.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/caller_line.h"
#include "tests/unit/door_setup_fixture.h"
#include "tests/unit/door_startup_fixture.h"

// Start-up reading the control file and then the drop file.

namespace {

using test::machine;

bool started = false;

// The caller's terminal answers the RIP query once the query has reached it.
std::string answer;
// Nothing arrives until ESC[! is among the bytes written to the caller. Clearing the answer makes
// later idle calls return at once, so it is sent a single time; an empty answer stands for a
// terminal that stays silent.
void answer_the_query() {
    if (answer.empty() || test::caller().written.find("\x1b[!") == std::string::npos) return;
    test::caller().arrive(answer);
    answer.clear();
}

// The flag is shared by the tests, so it is reset first. It turns true only when door_startup
// returns, and stays false when start-up ends the program.
void run_startup() {
    started = false;
    door_startup("kavro.cfg");
    started = true;
}

class StartupSetupTest : public test::SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        caller_on_com(1);
    }
    // The machine again, with the caller on the COM port the drop file will name.
    void caller_on_com(uint8_t port) {
        // The file system is passed by pointer, so files put before a restart are still there
        // afterwards. Console and toolkit are set up again because the machine under them is new.
        test::start_test_machine({}, &fs, test::caller_on(port));
        rt::console_start();
        door_toolkit_init();
    }
    // The keys are queued before the program runs: a prompt finds them waiting, and a key left
    // over shows that nothing asked for it.
    int start(std::string_view keys) {
        machine().console.type(keys);
        return rt::run_program(run_startup);
    }
};

TEST_F(StartupSetupTest, WithoutAControlFileTheDoorEndsBeforeTheDropFile) {
    EXPECT_EQ(start("\r"), 0);
    EXPECT_FALSE(started);
    expect_setup_error("Configuration file, kavro.cfg, is missing!");
    EXPECT_FALSE(row_starting_with("\xB3          Local Logon").has_value()) << "no logon";
    EXPECT_TRUE(rt::key_pressed()) << "the key waits unread";
    EXPECT_TRUE(test::caller().written.empty());
}

// The single Enter is used up by the logon, which then keeps the default name.
TEST_F(StartupSetupTest, AnEmptyControlFileGivesTheLocalLogonWithTheDefaults) {
    fs.put("kavro.cfg", "");
    EXPECT_EQ(start("\r"), 0);
    EXPECT_TRUE(started);
    EXPECT_TRUE(row_starting_with("\xB3          Local Logon          \xB3").has_value());
    EXPECT_EQ(door.user_first, "JORVE");
    EXPECT_EQ(door.user_last, "MALTRY");
    EXPECT_EQ(door.node, 1);
    EXPECT_EQ(door.minutes_left, 120);
    EXPECT_EQ(door.stat_fore, 7);
    EXPECT_EQ(door.stat_back, 1);
    EXPECT_TRUE(door.local_mode);
    EXPECT_TRUE(door.ansi_color);
    EXPECT_EQ(door.connect_speed, 0);
    EXPECT_FALSE(rt::key_pressed());
    EXPECT_TRUE(test::caller().written.empty()) << "a local run sends nothing";
}

// STATFORE 300 comes out as 44, its low byte: 300 - 256 = 44. MAXTIME 60 replaces the default of
// 120 minutes, and the typed name is split at the space and put in capitals.
TEST_F(StartupSetupTest, TheControlFileAndOptionsComeAfterStartUpsOwnValues) {
    fs.put("kavro.cfg", "MAXTIME 60\r\nSTATFORE 300\r\nSTATBACK 4\r\n");
    parameters({"/N3", "/l"});
    EXPECT_EQ(start("amos quelling\r"), 0);
    EXPECT_TRUE(started);
    EXPECT_EQ(door.node, 3);
    EXPECT_EQ(door.stat_fore, 44);
    EXPECT_EQ(door.stat_back, 4);
    EXPECT_EQ(door.minutes_left, 60);
    EXPECT_EQ(door.user_first, "AMOS");
    EXPECT_EQ(door.user_last, "QUELLING");
}

TEST_F(StartupSetupTest, AMaintenanceRunAsksNothing) {
    fs.put("kavro.cfg", "BBSTYPE DOORSYS\r\n");
    parameters({"/F"});
    EXPECT_EQ(start("x"), 0);
    EXPECT_TRUE(started);
    EXPECT_EQ(door.user_first, "SYSTEM");
    EXPECT_EQ(door.user_last, "MAINTENANCE");
    EXPECT_TRUE(rt::key_pressed()) << "the key waits unread";
    EXPECT_TRUE(opened() == std::vector<std::string>{"kavro.cfg"}) << "no drop file is looked for";
}

// A caller whose terminal does or does not answer the RIP query; the status colours follow
// only for an ANSI colour caller.
struct RemoteStart {
    const char* name;
    std::string answer;
    std::string graphics;  // DOOR.SYS line 20
    uint8_t graphics_mode;
    // The bytes expected after the query and its line ending, up to the exit.
    std::string sent_after_check;
};

class StartupRemoteTest : public StartupSetupTest, public ::testing::WithParamInterface<RemoteStart> {};

TEST_P(StartupRemoteTest, TheCheckDecidesTheGraphicsModeAndTheColorsSent) {
    const RemoteStart& c = GetParam();
    fs.put("kavro.cfg", "BBSTYPE DOORSYS\r\n");
    fs.put("DOOR.SYS", test::door_sys("COM2:", c.graphics));
    // SetUp put the caller on COM1 but this drop file names COM2, so the machine is started again,
    // before the idle hook is added.
    caller_on_com(2);
    answer = c.answer;
    pc::add_idle_hook(answer_the_query);
    EXPECT_EQ(start(""), 0);
    EXPECT_TRUE(started);
    EXPECT_FALSE(door.local_mode);
    EXPECT_FALSE(door.port_open) << "closed at exit";
    EXPECT_EQ(door.com_port, 2);
    EXPECT_EQ(door.graphics_mode, c.graphics_mode);
    EXPECT_EQ(test::caller().written, "\x1b[0;30m\r\n\x1b[!\r\n" + c.sent_after_check);
    EXPECT_TRUE(row_starting_with("Checking for RIP").has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Callers, StartupRemoteTest,
    ::testing::Values(
        // The report's colour changes reach the caller too.
        RemoteStart{"SilentAnsiColor", "", "GR", graphics_ansi_color, "\x1b[44m\x1b[32;40m\x1b[0m"},
        RemoteStart{"RipAnsiColor", "RIPSCRIP015400", "GR", graphics_rip, "\x1b[32m\x1b[0m"},
        RemoteStart{"RipPlain", "RIPSCRIP015400", "NG", graphics_rip, "\x1b[32m\x1b[0m"},
        RemoteStart{"SilentPlain", "", "NG", graphics_plain, "\x1b[32m\x1b[0m"}),
    [](const ::testing::TestParamInfo<RemoteStart>& param_info) { return std::string(param_info.param.name); });

TEST_F(StartupSetupTest, ARipCallerIsNotAskedAgain) {
    fs.put("kavro.cfg", "BBSTYPE DOORSYS\r\n");
    fs.put("DOOR.SYS", test::door_sys("COM1:", "RIP"));
    EXPECT_EQ(start(""), 0);
    EXPECT_TRUE(started);
    EXPECT_EQ(door.graphics_mode, graphics_rip);
    EXPECT_EQ(test::caller().written, "\x1b[32m\x1b[0m");
    EXPECT_EQ(machine().clock.elapsed_ms, 0u) << "no wait for an answer";
    EXPECT_FALSE(row_starting_with("Checking for RIP").has_value());
}

TEST_F(StartupSetupTest, ALocalRunWithRAsksForRipGraphicsWithoutAsking) {
    fs.put("kavro.cfg", "");
    parameters({"/R"});
    // With the carrier off, a start that tested it would show the row checked for below.
    test::caller().carrier_on = false;
    EXPECT_EQ(start("\r"), 0);
    EXPECT_TRUE(started);
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.graphics_mode, graphics_rip);
    EXPECT_TRUE(test::caller().written.empty());
    EXPECT_FALSE(row_starting_with("Carrier Dropped").has_value()) << "no carrier test";
    EXPECT_FALSE(door.port_open);
    EXPECT_FALSE(row_starting_with("Checking for RIP").has_value());
}

}  // namespace
