#include <gtest/gtest.h>

#include <string>

#include "door/setup/door_state.h"
#include "door/terminal/startup.h"
#include "door/terminal/toolkit_init.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/fake_remote.h"
#include "tests/unit/door_setup_fixture.h"

// Start-up reading the control file and then the drop file.

namespace {

using test::machine;

bool started = false;

void run_startup() {
    started = false;
    door_startup("kavro.cfg");
    started = true;
}

class StartupSetupTest : public test::SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        test::start_fake_remote();
        door_toolkit_init();
    }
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
    EXPECT_TRUE(test::remote().sent.empty());
}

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
    EXPECT_TRUE(test::remote().sent.empty()) << "a local run sends nothing";
}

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

TEST_F(StartupSetupTest, ACallerOnASerialLineEndsTheDoorWithAMessage) {
    fs.put("kavro.cfg", "BBSTYPE DOORSYS\r\n");
    std::string door_sys = "COM2:\r\n";
    for (int line = 2; line <= 20; ++line) door_sys += line == 19 ? "30\r\n" : line == 20 ? "GR\r\n" : "2400\r\n";
    fs.put("DOOR.SYS", door_sys);
    EXPECT_EQ(start(""), 0);
    EXPECT_FALSE(started);
    EXPECT_FALSE(door.local_mode);
    expect_setup_error("This door cannot serve a caller on a serial line yet.");
    EXPECT_TRUE(test::remote().sent.empty());
    EXPECT_FALSE(door.port_open);
}

}  // namespace
