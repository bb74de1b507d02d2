#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/key_input.h"
#include "pc/interrupts.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/case_names.h"
#include "tests/support/fake_remote.h"
#include "tests/support/terminal_fixture.h"
#include "tests/support/test_machine.h"

namespace {

using test::machine;
using test::remote;
using test::screen_attr;
using test::screen_row_text;

constexpr uint8_t scan_f1 = 59, scan_f2 = 60, scan_f3 = 61, scan_f7 = 65, scan_f8 = 66, scan_f10 = 68;

class KeysTest : public test::TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        pc::set_call_logging(true);
    }
    void TearDown() override { pc::set_call_logging(false); }
};

int calls_of(uint8_t vector) {
    int n = 0;
    for (const pc::InterruptCall& c : pc::call_log()) n += c.vector == vector;
    return n;
}

bool reached_end = false;

std::string padded(std::string_view text) {
    std::string s(text);
    s.resize(80, ' ');
    return s;
}

TEST_F(KeysTest, RemoteByteWaitingIsTakenOnTheFirstPass) {
    remote().type("c");
    EXPECT_EQ(door_read_key(), 'c');
    EXPECT_TRUE(door.last_key_remote);
    EXPECT_EQ(remote().carrier_tests, 1);
    EXPECT_EQ(door.idle_counter, 1);
    EXPECT_EQ(calls_of(0x16), 0);  // the keyboard is not asked in a pass that took a byte
    EXPECT_EQ(calls_of(0x28), 0);
}

TEST_F(KeysTest, LocalKeyWaitingIsTakenOnTheFirstPass) {
    machine().console.type("k");
    EXPECT_EQ(door_read_key(), 'k');
    EXPECT_FALSE(door.last_key_remote);
    EXPECT_EQ(remote().carrier_tests, 1);
    EXPECT_EQ(door.idle_counter, 1);
}

TEST_F(KeysTest, RemoteByteWinsOverALocalKeyInTheSamePass) {
    remote().type("r");
    machine().console.type("l");
    EXPECT_EQ(door_read_key(), 'r');
    EXPECT_TRUE(door.last_key_remote);
    EXPECT_EQ(door_read_key(), 'l');
    EXPECT_FALSE(door.last_key_remote);
}

struct SliceCase {
    int idle_passes;
    bool status_enabled;
    int slices;
};

const SliceCase slice_cases[] = {
    {99, true, 0},
    {100, true, 1},
    {199, true, 1},
    {200, true, 2},
    {1000, true, 10},
    // With the status line the counter starts over after 1001 passes; without, it runs on.
    {1100, true, 10},
    {1101, true, 11},
    {1100, false, 11},
    {2500, true, 24},
    {2500, false, 25},
};

class TimeSlices : public KeysTest, public ::testing::WithParamInterface<SliceCase> {};

// No key comes; the carrier is tested once per pass, so dropping it after a number of tests
// ends the wait after that many idle passes.
TEST_P(TimeSlices, OnEveryHundredthIdlePass) {
    const SliceCase& c = GetParam();
    door.status_enabled = c.status_enabled;
    remote().drop_carrier_after = c.idle_passes;
    reached_end = false;
    const int code = rt::run_program([] {
        door_read_key();
        reached_end = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reached_end);
    EXPECT_EQ(remote().carrier_tests, c.idle_passes + 1);
    EXPECT_EQ(calls_of(0x28), c.slices);
}

INSTANTIATE_TEST_SUITE_P(PassesAndStatusLine, TimeSlices, ::testing::ValuesIn(slice_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.idle_passes, "passes",
                                  test_info.param.status_enabled ? "status" : "no status");
});

TEST_F(KeysTest, CounterWithoutStatusStartsOverInsteadOfTurningNegative) {
    door.status_enabled = false;
    remote().drop_carrier_after = 32768 + 100;
    EXPECT_EQ(rt::run_program([] { door_read_key(); }), 0);
    // 99, 199 ... 32699 up to the counter's limit, then 99 once more after it starts over.
    EXPECT_EQ(calls_of(0x28), 328);
}

TEST_F(KeysTest, CarrierLossDuringTheWaitEndsTheCall) {
    remote().drop_carrier_after = 5;
    reached_end = false;
    const int code = rt::run_program([] {
        door_read_key();
        reached_end = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reached_end);
    EXPECT_EQ(remote().carrier_tests, 6);
    EXPECT_EQ(remote().sent, "");
    EXPECT_EQ(screen_row_text(1), padded(""));
    EXPECT_EQ(screen_row_text(2), padded("Carrier Dropped, returning to BBS."));
    EXPECT_EQ(rt::where_y(), 3);
}

TEST_F(KeysTest, RemoteCannotTriggerSysopKeys) {
    remote().type(std::string("\0;\0D", 4));
    EXPECT_EQ(door_read_key(), ';');
    EXPECT_TRUE(door.last_key_remote);
    EXPECT_EQ(remote().carrier_tests, 2);  // the 0 took a pass of its own
    EXPECT_EQ(door_read_key(), 'D');
    EXPECT_EQ(remote().sent, "");
}

TEST_F(KeysTest, CtrlAAndCtrlNAreDroppedFromBothSides) {
    remote().type(
        "\x01\x0e"
        "a\x0e");
    EXPECT_EQ(door_read_key(), 'a');
    machine().console.type(
        "\x0e\x01"
        "b");
    EXPECT_EQ(door_read_key(), 'b');
    remote().type("\x01");
    machine().console.type(
        "\x0e"
        "c");
    EXPECT_EQ(door_read_key(), 'c');
}

class SysopKeysWithoutAction : public KeysTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(SysopKeysWithoutAction, AreSwallowed) {
    machine().console.type_extended(GetParam());
    machine().console.type("x");
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(remote().carrier_tests, 2);
    EXPECT_EQ(door.time_adjust, 0);
    EXPECT_FALSE(door.in_chat);
    EXPECT_EQ(remote().sent, "");
}

INSTANTIATE_TEST_SUITE_P(ScanCodes, SysopKeysWithoutAction,
                         ::testing::Values(uint8_t{0}, scan_f1, scan_f3, uint8_t{62}, uint8_t{63}, uint8_t{64},
                                           uint8_t{67}, uint8_t{69}, uint8_t{72}, uint8_t{84}),
                         [](const auto& test_info) {
                             return test::fields_case_name(test_info.index, "scan", int{test_info.param});
                         });

struct TimeKeysCase {
    std::vector<uint8_t> keys;
    int16_t adjust;
};

const TimeKeysCase time_keys_cases[] = {
    {{scan_f7}, 5}, {{scan_f8}, -5}, {{scan_f7, scan_f7, scan_f8}, 5}, {{scan_f8, scan_f8, scan_f8}, -15}};

class TimeKeys : public KeysTest, public ::testing::WithParamInterface<TimeKeysCase> {};

TEST_P(TimeKeys, F7AndF8AdjustTheTime) {
    const TimeKeysCase& c = GetParam();
    for (uint8_t scan : c.keys) machine().console.type_extended(scan);
    machine().console.type("x");
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(door.time_adjust, c.adjust);
    EXPECT_EQ(remote().sent, "");
}

INSTANTIATE_TEST_SUITE_P(Presses, TimeKeys, ::testing::ValuesIn(time_keys_cases), [](const auto& test_info) {
    std::vector<std::string> keys;
    for (uint8_t scan : test_info.param.keys) keys.push_back(scan == scan_f7 ? "F7" : "F8");
    return test::fields_case_name(test_info.index, keys);
});

TEST_F(KeysTest, F2RunsTheChatAndDeliversCtrlC) {
    machine().console.type_extended(scan_f2);
    machine().console.type("\x1b");  // ends the chat
    EXPECT_EQ(door_read_key(), 3);
    EXPECT_FALSE(door.in_chat);
    EXPECT_FALSE(door.last_key_remote);
}

TEST_F(KeysTest, F2DuringAChatDoesNothing) {
    door.in_chat = true;
    machine().console.type_extended(scan_f2);
    machine().console.type("x");
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_TRUE(door.in_chat);
}

TEST_F(KeysTest, F10EjectsTheCaller) {
    machine().console.type_extended(scan_f10);
    machine().console.type("x");
    reached_end = false;
    const int code = rt::run_program([] {
        door_read_key();
        reached_end = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reached_end);
    const std::string message = "The SYSOP has terminated the game and is returning you to the BBS!";
    EXPECT_EQ(remote().sent, "\r\n\r\n\x1b[1;37m" + message);
    EXPECT_EQ(screen_row_text(3), padded(message));
    EXPECT_EQ(screen_attr(1, 3), 0x0F);
    EXPECT_EQ(door.cur_fg, 15);
    EXPECT_EQ(door.cur_bg, 0);
    EXPECT_EQ(calls_of(0x28), 2);
    EXPECT_EQ(machine().clock.elapsed_ms, 500u);
}

TEST_F(KeysTest, EjectCallerInLocalModeOnlyDraws) {
    door.local_mode = true;
    eject_caller();
    EXPECT_EQ(remote().sent, "");
    EXPECT_EQ(remote().carrier_tests, 0);
    EXPECT_EQ(screen_row_text(3), padded("The SYSOP has terminated the game and is returning you to the BBS!"));
    EXPECT_EQ(machine().clock.elapsed_ms, 500u);
}

TEST_F(KeysTest, LocalModeReadsOnlyTheKeyboard) {
    door.local_mode = true;
    remote().carrier = false;
    remote().type("r");
    machine().console.type("l");
    EXPECT_EQ(door_read_key(), 'l');
    EXPECT_FALSE(door.last_key_remote);
    EXPECT_EQ(remote().carrier_tests, 0);
    EXPECT_EQ(remote().ready_polls, 0);
    EXPECT_EQ(remote().incoming.size(), 1u);
}

struct WaitingCase {
    const char* what;
    bool local_mode;
    bool carrier;
    const char* remote_bytes;
    int local_scan;  // -1 none, 0 a plain key, else an extended key
    bool waiting;
};

const WaitingCase waiting_cases[] = {
    {"nothing", false, true, "", -1, false},
    {"a caller byte", false, true, "r", -1, true},
    {"a local key", false, true, "", 0, true},
    {"a caller byte without carrier", false, false, "r", -1, true},
    {"a sysop key", false, true, "", scan_f3, true},
    {"a caller byte in local mode", true, true, "r", -1, false},
    {"a local key in local mode without carrier", true, false, "", 0, true},
};

class KeyWaiting : public KeysTest, public ::testing::WithParamInterface<WaitingCase> {};

TEST_P(KeyWaiting, RunsNoIdleWorkAndTestsNoCarrier) {
    const WaitingCase& c = GetParam();
    door.local_mode = c.local_mode;
    remote().carrier = c.carrier;
    remote().type(c.remote_bytes);
    if (c.local_scan == 0) machine().console.type("l");
    if (c.local_scan > 0) machine().console.type_extended(static_cast<uint8_t>(c.local_scan));
    EXPECT_EQ(door_key_waiting(), c.waiting);
    EXPECT_EQ(remote().carrier_tests, 0);
    EXPECT_EQ(remote().ready_polls, c.local_mode ? 0 : 1);
    EXPECT_EQ(calls_of(0x28), 0);
    EXPECT_EQ(remote().incoming.size(), std::string_view(c.remote_bytes).size());
}

INSTANTIATE_TEST_SUITE_P(Inputs, KeyWaiting, ::testing::ValuesIn(waiting_cases),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.what); });

TEST_F(KeysTest, WaitingKeyIsLeftForTheReader) {
    machine().console.type("q");
    EXPECT_TRUE(door_key_waiting());
    EXPECT_TRUE(door_key_waiting());
    EXPECT_EQ(door_read_key(), 'q');
    EXPECT_FALSE(door_key_waiting());
}

}  // namespace
