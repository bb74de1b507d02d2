/*
 * Checks how the door waits for a key: which source is served first, what one pass of the wait
 * does, which sysop keys act, and how a wait ends without a key. Input is queued on a simulated
 * caller line and console, then door_read_key or door_key_waiting is called, and passes are
 * measured by carrier queries, keyboard polls and logged interrupts. A wait that ends the program
 * is run under rt::run_program, with reached_end showing whether control came back. The interrupt
 * hooks are plain functions, so they share state through variables of this namespace, which a test
 * must reset before it runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/key_input.h"
#include "pc/interrupts.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/caller_line.h"
#include "tests/support/case_names.h"
#include "tests/support/terminal_fixture.h"
#include "tests/support/test_machine.h"

namespace {

using test::caller;
using test::machine;
using test::screen_attr;
using test::screen_row_text;

// F1 to F10 have consecutive codes, so F7 is 59 + 6 = 65.
constexpr uint8_t scan_f1 = 59, scan_f2 = 60, scan_f3 = 61, scan_f7 = 65, scan_f8 = 66, scan_f10 = 68;

class KeysTest : public test::TerminalTest {
protected:
    void SetUp() override {
        // The base goes first, so the interrupts it causes while preparing the terminal come
        // before logging is switched on.
        TerminalTest::SetUp();
        pc::set_call_logging(true);
    }
    // Logging is a global switch, not part of the fixture, so it would otherwise stay on for later
    // tests.
    void TearDown() override { pc::set_call_logging(false); }
};

// Counts over the whole log, not since the last read. The vectors asked for here are 0x16, the
// keyboard BIOS, and 0x28, the DOS idle call.
int calls_of(uint8_t vector) {
    int n = 0;
    for (const pc::InterruptCall& c : pc::call_log()) n += c.vector == vector;
    return n;
}

// Set by the statement after the call under test. If it is still false when run_program returns,
// the program ended inside that call.
bool reached_end = false;

// A wait's passes, counted where each asks the keyboard whether a key is waiting. The
// caller hangs up during the pass that asks for the `passes`-th time; a wait still going a
// thousand passes later gets a key, so that one that missed the hang-up comes back instead
// of running for ever.
int keyboard_polls = 0;
// Zero means no hang-up by count, since the first poll is already number 1. The rescue key still
// comes, at poll 1000.
int hang_up_at_poll = 0;
// The handler that was installed before counting_keyboard, which passes its calls on to it; null
// until hang_up_after_passes has run.
pc::InterruptHandler keyboard_bios = nullptr;

void counting_keyboard(pc::Registers& r) {
    // Function 1 only asks whether a key is waiting. Function 0, which fetches the key, must not
    // be counted or a pass could count twice.
    if (r.ax.hi() == 0x01) {
        ++keyboard_polls;
        // This pass has already tested the carrier, so it still finishes. With 5 the fifth pass
        // completes and the sixth ends the call before it polls, leaving the count at 5.
        if (keyboard_polls == hang_up_at_poll) caller().carrier_on = false;
        // Typed before the call is passed on, so this very poll already finds the key.
        if (keyboard_polls == hang_up_at_poll + 1000) machine().console.type("x");
    }
    keyboard_bios(r);
}

void hang_up_after_passes(int passes) {
    keyboard_polls = 0;
    hang_up_at_poll = passes;
    // The old handler has to be saved before it is replaced. A second call in the same test would
    // save counting_keyboard as its own successor and recurse without end.
    keyboard_bios = pc::get_vector(0x16);
    pc::set_vector(0x16, counting_keyboard);
}

// Screen rows are read at their full 80 columns, so comparing with padded text also proves that
// nothing follows the message.
std::string padded(std::string_view text) {
    std::string s(text);
    s.resize(80, ' ');
    return s;
}

TEST_F(KeysTest, RemoteByteWaitingIsTakenOnTheFirstPass) {
    test::caller_types("c");
    // Cleared just before the read so that the count covers this read alone. As each pass tests
    // the carrier once, the number of queries is the number of passes.
    caller().carrier_queries = 0;
    EXPECT_EQ(door_read_key(), 'c');
    EXPECT_TRUE(door.last_key_remote);
    EXPECT_EQ(caller().carrier_queries, 1);
    EXPECT_EQ(door.idle_counter, 1);
    EXPECT_EQ(calls_of(0x16), 0);  // the keyboard is not asked in a pass that took a byte
    EXPECT_EQ(calls_of(0x28), 0);
}

TEST_F(KeysTest, LocalKeyWaitingIsTakenOnTheFirstPass) {
    machine().console.type("k");
    caller().carrier_queries = 0;
    EXPECT_EQ(door_read_key(), 'k');
    EXPECT_FALSE(door.last_key_remote);
    EXPECT_EQ(caller().carrier_queries, 1);
    EXPECT_EQ(door.idle_counter, 1);
}

TEST_F(KeysTest, RemoteByteWinsOverALocalKeyInTheSamePass) {
    test::caller_types("r");
    machine().console.type("l");
    EXPECT_EQ(door_read_key(), 'r');
    EXPECT_TRUE(door.last_key_remote);
    // The local key was not lost when the caller's byte won; it stayed in the keyboard buffer for
    // the next read.
    EXPECT_EQ(door_read_key(), 'l');
    EXPECT_FALSE(door.last_key_remote);
}

struct SliceCase {
    // Passes completed without a key before the caller is gone.
    int idle_passes;
    bool status_enabled;
    int slices;
};

// A slice falls where the counter stands at 99, 199 and so on, which is pass 100, 200 and so on.
// With the status line, 2500 passes are two rounds of 1001 with 10 slices each, then 498 passes
// with 4 more: 24. Without it the counter runs straight on and gives 25.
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

// No key comes; the carrier is tested at the start of every pass, so a hang-up in a pass
// ends the wait at the start of the next.
TEST_P(TimeSlices, OnEveryHundredthIdlePass) {
    const SliceCase& c = GetParam();
    door.status_enabled = c.status_enabled;
    hang_up_after_passes(c.idle_passes);
    reached_end = false;
    const int code = rt::run_program([] {
        door_read_key();
        reached_end = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reached_end);
    // Equality shows both that the wait lasted this long and that the pass which found the carrier
    // gone did not reach the keyboard.
    EXPECT_EQ(keyboard_polls, c.idle_passes);
    EXPECT_EQ(calls_of(0x28), c.slices);
}

INSTANTIATE_TEST_SUITE_P(PassesAndStatusLine, TimeSlices, ::testing::ValuesIn(slice_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.idle_passes, "passes",
                                  test_info.param.status_enabled ? "status" : "no status");
});

// The pass counter as the program's own calls see it: at each time slice and at each read
// of the clock (the status refresh).
std::vector<int> counter_at_slices, counter_at_clock_reads;
// The handlers the two watchers below pass their calls on to; they must be saved before the
// watchers are installed.
pc::InterruptHandler dos_services = nullptr, dos_idle = nullptr;

void watching_dos(pc::Registers& r) {
    // DOS function 2Ch reads the time of day; other DOS calls go through unrecorded.
    if (r.ax.hi() == 0x2C) counter_at_clock_reads.push_back(door.idle_counter);
    dos_services(r);
}

void watching_idle(pc::Registers& r) {
    counter_at_slices.push_back(door.idle_counter);
    dos_idle(r);
}

// With nothing to wake it, the host sleeps to the status row's next second in one wait
// instead of the passes running one by one; the program sees its passes as they were: the
// row refreshed on the first pass and every 1001 passes after (each second, here), a time
// slice on each hundredth idle pass (counter 99, 199 ... 999).
TEST_F(KeysTest, QuietPassesAreTakenAtOnceAsTheProgramCountsThem) {
    constexpr int seconds = 5;
    machine().waiter.sleeps_out = true;
    // The lambda can use seconds without capturing it because it is a compile-time constant. The
    // line drops once 5000 ms have gone by.
    caller().hangs_up_when = [] { return machine().clock.elapsed_ms >= seconds * 1000; };
    // These lists outlive the test, so entries from an earlier run have to go first.
    counter_at_slices.clear();
    counter_at_clock_reads.clear();
    dos_services = pc::get_vector(0x21);
    dos_idle = pc::get_vector(0x28);
    pc::set_vector(0x21, watching_dos);
    pc::set_vector(0x28, watching_idle);
    hang_up_after_passes(0);  // the passes counted by the keyboard's polls; the clock hangs up
    EXPECT_EQ(rt::run_program([] { door_read_key(); }), 0);
    // Ten slices for each of five refreshes: 50 entries, in the order they must have been seen.
    std::vector<int> slices;
    for (int refresh = 0; refresh < seconds; ++refresh)
        for (int counter = 99; counter < 1000; counter += 100) slices.push_back(counter);
    EXPECT_EQ(counter_at_slices, slices);
    // Without this check an empty list would pass the next one, as zero equals zero.
    EXPECT_FALSE(counter_at_clock_reads.empty());
    EXPECT_EQ(std::count(counter_at_clock_reads.begin(), counter_at_clock_reads.end(), 1),
              static_cast<std::ptrdiff_t>(counter_at_clock_reads.size()))
        << "the clock read on a pass other than the refreshing one";
    // One wait and one keyboard poll per second. Five rounds of 1001 passes taken singly would
    // have polled 5005 times.
    EXPECT_EQ(machine().waiter.waits, seconds);
    EXPECT_EQ(keyboard_polls, seconds) << "passes run one by one";
    // Columns 74 to 80. The refreshes come at 0, 1, 2, 3 and 4 seconds, so the last shows four
    // seconds less than 60:00.
    EXPECT_EQ(screen_row_text(25).substr(73), "59:56  ") << "the row as refreshed in the last second";
}

TEST_F(KeysTest, CounterWithoutStatusStartsOverInsteadOfTurningNegative) {
    door.status_enabled = false;
    // The first 32768 passes take the counter from 0 to 32767, the largest signed 16-bit value;
    // the other 100 bring it from 0 to 99 again. That makes 327 slices and one more.
    hang_up_after_passes(32768 + 100);
    reached_end = false;
    EXPECT_EQ(rt::run_program([] {
                  door_read_key();
                  reached_end = true;
              }),
              0);
    EXPECT_FALSE(reached_end);
    EXPECT_EQ(keyboard_polls, 32768 + 100);
    // 99, 199 ... 32699 up to the counter's limit, then 99 once more after it starts over.
    EXPECT_EQ(calls_of(0x28), 328);
}

TEST_F(KeysTest, CarrierLossDuringTheWaitEndsTheCall) {
    hang_up_after_passes(5);
    reached_end = false;
    const int code = rt::run_program([] {
        door_read_key();
        reached_end = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reached_end);
    EXPECT_EQ(keyboard_polls, 5);
    // The message goes to the sysop's screen alone, since nobody is left on the line.
    EXPECT_EQ(caller().written, "");
    EXPECT_EQ(screen_row_text(1), padded(""));
    EXPECT_EQ(screen_row_text(2), padded("Carrier Dropped, returning to BBS."));
    EXPECT_EQ(rt::where_y(), 3);
}

TEST_F(KeysTest, RemoteCannotTriggerSysopKeys) {
    // The length is given because a string built from the literal alone would stop at its first
    // zero byte. On the keyboard a 0 followed by ';' (59) or 'D' (68) would be F1 or F10; from the
    // caller they must stay ordinary characters.
    test::caller_types(std::string("\0;\0D", 4));
    caller().carrier_queries = 0;
    EXPECT_EQ(door_read_key(), ';');
    EXPECT_TRUE(door.last_key_remote);
    EXPECT_EQ(caller().carrier_queries, 2);  // the 0 took a pass of its own
    EXPECT_EQ(door_read_key(), 'D');
    // An eject would have sent its farewell to the caller, so an empty line shows that the 'D' did
    // not act as F10.
    EXPECT_EQ(caller().written, "");
}

TEST_F(KeysTest, CtrlAAndCtrlNAreDroppedFromBothSides) {
    // The literal is split because a hex escape takes in every hex digit after it: "\x0ea" would
    // be one character. The last \x0e stays queued, so the next read must drop it before it
    // reaches the console's key.
    test::caller_types(
        "\x01\x0e"
        "a\x0e");
    EXPECT_EQ(door_read_key(), 'a');
    machine().console.type(
        "\x0e\x01"
        "b");
    EXPECT_EQ(door_read_key(), 'b');
    test::caller_types("\x01");
    machine().console.type(
        "\x0e"
        "c");
    EXPECT_EQ(door_read_key(), 'c');
}

class SysopKeysWithoutAction : public KeysTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(SysopKeysWithoutAction, AreSwallowed) {
    machine().console.type_extended(GetParam());
    machine().console.type("x");
    caller().carrier_queries = 0;
    EXPECT_EQ(door_read_key(), 'x');
    // The swallowed key uses up a pass of its own, and the 'x' comes on the second.
    EXPECT_EQ(caller().carrier_queries, 2);
    EXPECT_EQ(door.time_adjust, 0);
    EXPECT_FALSE(door.in_chat);
    EXPECT_EQ(caller().written, "");
}

// 62 to 64 and 67 are F4 to F6 and F9, which lie between the function keys that act; the others
// are 0 and codes outside F1 to F10.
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

// The presses add up: two F7 and one F8 give 5 + 5 - 5 = 5. Three F8 give -15, so the adjustment
// may go below zero.
const TimeKeysCase time_keys_cases[] = {
    {{scan_f7}, 5}, {{scan_f8}, -5}, {{scan_f7, scan_f7, scan_f8}, 5}, {{scan_f8, scan_f8, scan_f8}, -15}};

class TimeKeys : public KeysTest, public ::testing::WithParamInterface<TimeKeysCase> {};

TEST_P(TimeKeys, F7AndF8AdjustTheTime) {
    const TimeKeysCase& c = GetParam();
    for (uint8_t scan : c.keys) machine().console.type_extended(scan);
    // The time keys return nothing to the reader, so a plain key is needed to end the wait after
    // them.
    machine().console.type("x");
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(door.time_adjust, c.adjust);
    EXPECT_EQ(caller().written, "");
}

INSTANTIATE_TEST_SUITE_P(Presses, TimeKeys, ::testing::ValuesIn(time_keys_cases), [](const auto& test_info) {
    std::vector<std::string> keys;
    // Anything other than F7 is labelled F8, so a third key in the table would need a label here.
    for (uint8_t scan : test_info.param.keys) keys.push_back(scan == scan_f7 ? "F7" : "F8");
    return test::fields_case_name(test_info.index, keys);
});

TEST_F(KeysTest, F2RunsTheChatAndDeliversCtrlC) {
    // Both keys are queued before the read: F2 opens the chat from inside it, the chat takes the
    // ESC, and the reader then returns 3 to its caller as a local key.
    machine().console.type_extended(scan_f2);
    machine().console.type("\x1b");  // ends the chat
    EXPECT_EQ(door_read_key(), 3);
    EXPECT_FALSE(door.in_chat);
    EXPECT_FALSE(door.last_key_remote);
}

TEST_F(KeysTest, F2DuringAChatDoesNothing) {
    // Set by hand to look like a read made from within the chat, where F2 must not start a second
    // one.
    door.in_chat = true;
    machine().console.type_extended(scan_f2);
    machine().console.type("x");
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_TRUE(door.in_chat);
}

TEST_F(KeysTest, F10EjectsTheCaller) {
    machine().console.type_extended(scan_f10);
    // Would be returned by the read if the eject failed to end the program.
    machine().console.type("x");
    reached_end = false;
    const int code = rt::run_program([] {
        door_read_key();
        reached_end = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reached_end);
    const std::string message = "The SYSOP has terminated the game and is returning you to the BBS!";
    // The two line breaks put the text on row 3. The sequence 1;37 selects bright white, which is
    // attribute 0x0F on screen and foreground 15 in the door's state.
    EXPECT_EQ(caller().written, "\r\n\r\n\x1b[1;37m" + message);
    EXPECT_EQ(screen_row_text(3), padded(message));
    EXPECT_EQ(screen_attr(1, 3), 0x0F);
    EXPECT_EQ(door.cur_fg, 15);
    EXPECT_EQ(door.cur_bg, 0);
    EXPECT_EQ(calls_of(0x28), 2);
    EXPECT_EQ(machine().clock.elapsed_ms, 500u);
}

TEST_F(KeysTest, EjectCallerInLocalModeOnlyDraws) {
    door.local_mode = true;
    caller().carrier_on = false;  // nobody to test it on
    reached_end = false;
    EXPECT_EQ(rt::run_program([] {
                  eject_caller();
                  reached_end = true;
              }),
              0);
    // Called directly in local mode, eject_caller returns. Compare F10 above, where the read never
    // comes back.
    EXPECT_TRUE(reached_end);
    EXPECT_EQ(caller().written, "");
    EXPECT_EQ(screen_row_text(3), padded("The SYSOP has terminated the game and is returning you to the BBS!"));
    EXPECT_EQ(machine().clock.elapsed_ms, 500u);
}

TEST_F(KeysTest, LocalModeReadsOnlyTheKeyboard) {
    door.local_mode = true;
    caller().carrier_on = false;
    test::caller_types("r");
    machine().console.type("l");
    EXPECT_EQ(door_read_key(), 'l');
    EXPECT_FALSE(door.last_key_remote);
    // The caller's byte is still unread: local mode leaves the line alone instead of reading and
    // discarding.
    EXPECT_EQ(test::caller_bytes_unread(), 1u);
}

struct WaitingCase {
    const char* what;
    bool local_mode;
    bool carrier;
    const char* remote_bytes;
    int local_scan;  // -1 none, 0 a plain key, else an extended key
    bool waiting;
};

// A sysop key counts as waiting even though door_read_key may swallow it, as it does F3. A true
// answer therefore does not promise that the next read returns at once. A byte already received
// also counts after the carrier has gone.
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
    caller().carrier_on = c.carrier;
    test::caller_types(c.remote_bytes);
    // The value 0 stands for a plain key here, so this table cannot express an extended key with
    // scan code 0.
    if (c.local_scan == 0) machine().console.type("l");
    if (c.local_scan > 0) machine().console.type_extended(static_cast<uint8_t>(c.local_scan));
    caller().carrier_queries = 0;
    EXPECT_EQ(door_key_waiting(), c.waiting);
    EXPECT_EQ(caller().carrier_queries, 0);
    EXPECT_EQ(calls_of(0x28), 0);
    // Looking must not take the byte off the line, whatever the answer was.
    EXPECT_EQ(test::caller_bytes_unread(), std::string_view(c.remote_bytes).size());
}

INSTANTIATE_TEST_SUITE_P(Inputs, KeyWaiting, ::testing::ValuesIn(waiting_cases),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.what); });

TEST_F(KeysTest, WaitingKeyIsLeftForTheReader) {
    machine().console.type("q");
    // Asked twice, since a first look that removed the key would make the second one fail.
    EXPECT_TRUE(door_key_waiting());
    EXPECT_TRUE(door_key_waiting());
    EXPECT_EQ(door_read_key(), 'q');
    EXPECT_FALSE(door_key_waiting());
}

}  // namespace
