/*
 * Writes a control file and a DOOR32.SYS into the memory file system, runs start-up as a program,
 * and judges the outcome by the requests the wiring recorded, the bytes and DTR changes on the
 * lines, and the failure log. Each test boots the machine first, because the settings' line and
 * the wiring are handed over there, then writes the files, then calls run. A refused start shows
 * as its own exit code with `started` still false.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "door/setup/door_state.h"
#include "door/setup/setup_text.h"
#include "tests/support/fake_line.h"
#include "tests/support/fake_line_wiring.h"
#include "tests/unit/door_startup_fixture.h"

// Start-up with DOOR32.SYS: the caller's connection it names by descriptor becomes the
// door's line before the port is opened, unless the host's settings wired one there.

namespace {

using Request = test::FakeLineWiring::Request;

// Twelve bytes, compared as a prefix, so whatever start-up sends after them does not matter.
constexpr std::string_view rip_query = "\x1b[0;30m\r\n\x1b[!";

// Eleven lines, the last being node 3, which the failure log repeats. The first two are taken as
// text so that a test can pass a handle that is no number.
std::string door32_sys(std::string_view comm_type, std::string_view handle) {
    return std::string(comm_type) + "\n" + std::string(handle) +
           "\n38400\nThe Quillhaven BBS v2.1\n41\nMarta Quelling\nNightjar\n20\n57\n1\n3\n";
}

struct WiringCase {
    const char* name;
    std::string_view comm_type, handle;
    bool line_on_com1;  // the host's settings wired COM1
    std::vector<Request> requests;
};

// A request holds the port's index (0 for COM1), the descriptor, and true for type 2 or false for
// type 1: "2" and "7" give {0, 7, true}. With COM1 already wired, the same drop file must lead to
// no request.
const WiringCase wiring_cases[] = {
    {"TelnetSocket", "2", "7", false, {{0, 7, true}}},
    {"SerialLine", "1", "4", false, {{0, 4, false}}},
    {"TheSettingsLineWins", "2", "7", true, {}},
};

class Door32Startup : public test::StartupTest {
protected:
    // The second boot of a test, after the one in SetUp; it keeps `fs` and adds the wiring. A null
    // first line leaves COM1 for the drop file to fill.
    void boot_door32(bool line_on_com1, std::string_view comm_type, std::string_view handle) {
        boot({}, {line_on_com1 ? &com1 : nullptr, nullptr, nullptr, nullptr}, &wiring);
        fs.put("kavro.cfg", "BBSTYPE DOOR32\r\n");
        fs.put("door32.sys", door32_sys(comm_type, handle));
    }

    // The machine gets the addresses of both, so they must outlive the run; the tests read them
    // afterwards.
    test::FakeLine com1;
    test::FakeLineWiring wiring;
};

class Door32Wiring : public Door32Startup, public ::testing::WithParamInterface<WiringCase> {};

TEST_P(Door32Wiring, TheCallerIsServedOnTheLineOfTheDropFileOrOfTheSettings) {
    const WiringCase& c = GetParam();
    boot_door32(c.line_on_com1, c.comm_type, c.handle);
    // Checked inside the run, because the exit handler has closed the port by the time run
    // returns.
    EXPECT_EQ(run([] { EXPECT_TRUE(door.port_open); }), 0);
    EXPECT_TRUE(started);
    EXPECT_EQ(wiring.requests, c.requests);
    const test::FakeLine& served = c.line_on_com1 ? com1 : wiring.line;
    const test::FakeLine& idle = c.line_on_com1 ? wiring.line : com1;
    EXPECT_EQ(served.written.substr(0, rip_query.size()), rip_query) << "the RIP query goes out on the caller's line";
    // Raised once and not dropped at exit, so the caller stays connected.
    EXPECT_EQ(served.dtr_changes, std::vector<bool>{true});
    EXPECT_EQ(idle.written, "");
    EXPECT_EQ(door.com_port, 1);
}

INSTANTIATE_TEST_SUITE_P(Calls, Door32Wiring, ::testing::ValuesIn(wiring_cases),
                         [](const ::testing::TestParamInfo<WiringCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Type 0 decides here: the handle "0" would pass as a descriptor's number, yet it is not asked
// for.
TEST_F(Door32Startup, ACallerAtTheConsoleWiresNothing) {
    boot_door32(false, "0", "0");
    EXPECT_EQ(run([] { EXPECT_FALSE(door.port_open); }), 0);
    EXPECT_TRUE(started);
    EXPECT_TRUE(door.local_mode);
    EXPECT_TRUE(wiring.requests.empty());
    EXPECT_EQ(wiring.line.written, "");
}

TEST_F(Door32Startup, AHandleTheHostCannotTakeRefusesTheStartBeforeThePortIsOpened) {
    boot_door32(false, "2", "9");
    wiring.refuse = true;
    EXPECT_EQ(run(), start_refused_exit_code);
    EXPECT_FALSE(started);
    // The request is recorded even though it is refused, which shows that the host was asked once
    // and not again.
    EXPECT_EQ(wiring.requests, (std::vector<Request>{{0, 9, true}}));
    EXPECT_FALSE(door.port_open);
    EXPECT_EQ(wiring.line.written, "");
    EXPECT_TRUE(wiring.line.dtr_changes.empty()) << "no driver touched the port";
    // The host's reason, on the failure log with the drop file's node.
    const std::vector<std::string>& said = test::machine().failure_log.lines;
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(" node 3 "), std::string::npos) << said[0];
    EXPECT_TRUE(
        said[0].ends_with(": the drop file's COM1 handle: descriptor 7 is not open; start the door with the "
                          "caller's connection open on the descriptor the drop file names, or wire KAVRO_COM1"))
        << said[0];
}

// A handle line that names no descriptor by its decimal number is refused at the start
// without asking the host for anything; the line says which handle and why.
class Door32Handle : public Door32Startup, public ::testing::WithParamInterface<const char*> {};

TEST_P(Door32Handle, ThatIsNoDescriptorsNumberRefusesTheStart) {
    boot_door32(false, "2", GetParam());
    EXPECT_EQ(run(), start_refused_exit_code);
    EXPECT_FALSE(started);
    EXPECT_TRUE(wiring.requests.empty()) << "nothing served on another descriptor";
    EXPECT_FALSE(door.port_open);
    const std::vector<std::string>& said = test::machine().failure_log.lines;
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(": the drop file's COM1 handle: no descriptor's number (line 2 of DOOR32.SYS is a "
                           "decimal number from 0 up); "),
              std::string::npos)
        << said[0];
}

// 4294967303 is 2^32 + 7, so a reader that cut it to 32 bits would serve descriptor 7. The "7 "
// case shows that even a trailing blank is refused.
INSTANTIATE_TEST_SUITE_P(Lines, Door32Handle, ::testing::Values("4294967303", "-1", "abc", "", "$7", "7 "),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                             // Named by index, since a test name cannot be empty or hold
                             // characters such as "$" and "-".
                             return "Line" + std::to_string(param_info.index);
                         });

TEST_F(Door32Startup, AHostThatWiresNoLinesAfterTheStartRefusesIt) {
    boot({}, {}, nullptr);
    fs.put("kavro.cfg", "BBSTYPE DOOR32\r\n");
    fs.put("door32.sys", door32_sys("2", "7"));
    EXPECT_EQ(run(), start_refused_exit_code);
    EXPECT_FALSE(started);
    EXPECT_FALSE(door.port_open);
    ASSERT_EQ(test::machine().failure_log.lines.size(), 1u);
    EXPECT_NE(test::machine().failure_log.lines[0].find("COM1 handle: the host cannot wire COM1 to it; "),
              std::string::npos)
        << test::machine().failure_log.lines[0];
}

}  // namespace
