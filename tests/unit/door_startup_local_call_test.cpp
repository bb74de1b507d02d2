#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "tests/support/case_names.h"
#include "tests/support/fake_line.h"
#include "tests/unit/door_startup_fixture.h"

// The door tells the host when its call is local, so that the host can give the sysop the
// terminal it kept for a caller; a call on a line says nothing.

namespace {

using test::machine;

struct CallCase {
    const char* name;
    std::string control;
    std::vector<std::string> parameters;
    std::string drop_port;  // DOOR.SYS line 1; empty: no drop file
    std::string keys;
    bool local;
};

void PrintTo(const CallCase& c, std::ostream* out) { *out << c.name; }

class LocalCallTest : public test::StartupTest, public ::testing::WithParamInterface<CallCase> {
protected:
    std::array<test::FakeLine, 4> lines;
};

TEST_P(LocalCallTest, TheHostHearsOfALocalCallOnly) {
    const CallCase& c = GetParam();
    boot({}, {&lines[0], &lines[1], &lines[2], &lines[3]});
    std::vector<std::string> command_line = {"usered"};
    command_line.insert(command_line.end(), c.parameters.begin(), c.parameters.end());
    rt::set_command_line(command_line);
    fs.put("kavro.cfg", c.control);
    if (!c.drop_port.empty()) fs.put("DOOR.SYS", test::door_sys(c.drop_port));
    machine().console.type(c.keys);
    bool local_when_told = false;
    machine().local_call.on_call = [&] { local_when_told = door.local_mode; };
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(started);
    EXPECT_EQ(door.local_mode, c.local);
    EXPECT_EQ(machine().local_call.calls > 0, c.local);
    if (c.local) {
        EXPECT_TRUE(local_when_told) << "told once the door knows";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LocalCallTest,
    ::testing::Values(CallCase{"door_sys_com0", "BBSTYPE DOORSYS\r\n", {}, "COM0:", "", true},
                      CallCase{"door_sys_com1", "BBSTYPE DOORSYS\r\n", {}, "COM1:", "", false},
                      CallCase{"door_sys_com2", "BBSTYPE DOORSYS\r\n", {}, "COM2:", "", false},
                      CallCase{"maintenance_run", "BBSTYPE DOORSYS\r\n", {"/F"}, "", "", true},
                      CallCase{"local_logon", "", {}, "", "\r", true},
                      CallCase{"local_logon_by_option", "BBSTYPE DOORSYS\r\n", {"/L"}, "COM1:", "\r", true}),
    [](const ::testing::TestParamInfo<CallCase>& row) { return test::case_name(row.index, row.param.name); });

// The sysop answers the logon at the console the host hands over: it must be there before
// the box and the prompt are drawn.
class LocalLogonCallTest : public test::StartupTest {};

TEST_F(LocalLogonCallTest, TheHostIsToldBeforeTheLogonAsks) {
    fs.put("kavro.cfg", "");
    machine().console.type("\r");
    std::string prompt_row_when_told = "not told";
    machine().local_call.on_call = [&] {
        if (prompt_row_when_told == "not told") prompt_row_when_told = test::screen_row_text(6);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(prompt_row_when_told, std::string(80, ' '));
    EXPECT_TRUE(test::screen_row_text(6).starts_with("Please enter your name"));
}

// A logon that asks the sysop's name ends at once, exit code 2 with its reason, when nobody
// can type at the console (keys typed beforehand notwithstanding): it would wait for good.
struct KeyboardCase {
    const char* name;
    std::string option;
    bool typing;       // whether anybody can type on the console at the start
    bool handed_over;  // the host's local call gives the sysop a terminal
    int exit_code;
    bool asked;    // the logon asked for a name
    bool refused;  // with a line on the failure log
};

void PrintTo(const KeyboardCase& c, std::ostream* out) { *out << c.name; }

class LogonKeyboardTest : public test::StartupTest, public ::testing::WithParamInterface<KeyboardCase> {};

TEST_P(LogonKeyboardTest, ALogonNobodyCanAnswerIsRefused) {
    const KeyboardCase& c = GetParam();
    rt::set_command_line({"usered", "/N3", c.option});
    fs.put("kavro.cfg", "BBSTYPE DOORSYS\r\n");
    fs.put("DOOR.SYS", test::door_sys("COM1:"));
    machine().console.type("\r");
    machine().console.keyboard = c.typing;
    machine().local_call.on_call = [&] { machine().console.keyboard = c.typing || c.handed_over; };
    EXPECT_EQ(run(), c.exit_code);
    EXPECT_EQ(started, !c.refused);
    EXPECT_EQ(row_starting_with("Please enter your name").has_value(), c.asked);
    const std::vector<std::string>& logged = machine().failure_log.lines;
    ASSERT_EQ(logged.size(), c.refused ? 1u : 0u);
    if (c.refused) {
        EXPECT_TRUE(
            logged[0].ends_with(" node 3 usered: the local logon asks for a name and nobody can type at the "
                                "sysop's console; start the door at a terminal that shows the sysop's screen, or give "
                                "its console a key file"))
            << logged[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keyboards, LogonKeyboardTest,
    ::testing::Values(KeyboardCase{"logon_nobody_types", "/L", false, false, 2, false, true},
                      KeyboardCase{"logon_at_the_console", "/L", true, false, 0, true, false},
                      KeyboardCase{"logon_on_the_terminal_handed_over", "/L", false, true, 0, true, false},
                      KeyboardCase{"maintenance_run_asks_nothing", "/F", false, false, 0, false, false}),
    [](const ::testing::TestParamInfo<KeyboardCase>& row) { return test::case_name(row.index, row.param.name); });

}  // namespace
