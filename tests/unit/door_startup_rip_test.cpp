#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "door/host/multitasker.h"
#include "door/setup/door_state.h"
#include "door/terminal/key_input.h"
#include "door/terminal/startup.h"
#include "pc/interrupts.h"
#include "runtime/console.h"
#include "serial/dispatcher.h"
#include "tests/support/caller_line.h"
#include "tests/unit/door_startup_fixture.h"

// The RIP check of start-up, against a caller on COM1 behind the door's own UART driver.

namespace {

using test::machine;

constexpr std::string_view query_bytes = "\x1b[0;30m\r\n\x1b[!\r\n";
constexpr uint64_t answer_wait_ms = 222;
constexpr uint64_t pass_ms = 2;
constexpr int all_passes = 667;

class RipTest : public test::StartupTest {
protected:
    void SetUp() override {
        boot({}, test::caller_on(1));
        test::open_caller_port();
        door.local_mode = false;
        door.screen_rows = 25;
        rt::window(1, 1, 80, 24);
        multitasker_kind = multitasker_none;  // a time slice is one int 28h
        machine().waiter.sleeps_out = true;   // the caller sends nothing but what a test typed
    }

    // rip_detect as part of a program, so that a carrier loss can end it.
    int check() {
        result = false;
        return test::run_as_program([this] { result = rip_detect(); });
    }

    static int slices() {
        int n = 0;
        for (const pc::InterruptCall& call : pc::call_log()) n += call.vector == 0x28;
        return n;
    }

    // What the check leaves on the port: the driver's ring read out.
    static std::string left() {
        std::string bytes;
        while (serial_char_ready()) bytes += static_cast<char>(serial_receive());
        return bytes;
    }

    // What the door's key waits get after the check, in order.
    static std::string keys_after() {
        std::string keys;
        while (door_key_waiting()) keys += static_cast<char>(door_read_key());
        return keys;
    }

    bool result = false;
};

TEST_F(RipTest, ATerminalThatDoesNotAnswerIsListenedToForAllPasses) {
    door.last_key_remote = true;
    pc::set_call_logging(true);
    EXPECT_EQ(check(), 0);
    EXPECT_FALSE(result);
    EXPECT_EQ(test::caller().written, query_bytes);
    EXPECT_EQ(machine().clock.elapsed_ms, answer_wait_ms + all_passes * pass_ms);
    EXPECT_EQ(slices(), 13) << "passes 50, 100 ... 650";
    // After the first pass, one wait for the rest of the check; the time slices of the
    // passes within it give the host no other turn.
    EXPECT_EQ(machine().waiter.timeouts, std::vector<uint32_t>{all_passes * pass_ms});
    EXPECT_FALSE(door.last_key_remote);
    EXPECT_EQ(test::screen_row_text(1), padded(""));
    EXPECT_EQ(test::screen_row_text(2), padded("Checking for RIP"));
    EXPECT_EQ(test::screen_row_text(3), padded(""));
    EXPECT_EQ(rt::where_y(), 4) << "the caller's line break is drawn locally too";
}

TEST_F(RipTest, ARipAnswerIsShownAndItsClosingByteDiscarded) {
    test::caller_types("RIPSCRIP015400\rX");
    pc::set_call_logging(true);
    EXPECT_EQ(check(), 0);
    EXPECT_TRUE(result);
    EXPECT_EQ(test::caller().written, query_bytes);
    EXPECT_EQ(keys_after(), "X");
    EXPECT_EQ(machine().clock.elapsed_ms, answer_wait_ms + 14 * pass_ms);
    EXPECT_EQ(slices(), 0);
    EXPECT_TRUE(door.last_key_remote);
    EXPECT_EQ(test::screen_row_text(2), padded("Checking for RIP"));
    EXPECT_EQ(test::screen_row_text(3), padded("Rip Detected"));
    EXPECT_EQ(rt::where_y(), 5);
}

struct Answer {
    const char* name;
    std::string bytes;
    bool rip;
    std::string keys;  // what the door's key waits get after the check
    int passes;        // passes of the collecting loop
    int slices;
};

class RipAnswerTest : public RipTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(RipAnswerTest, TheReplyDecides) {
    const Answer& a = GetParam();
    test::caller_types(a.bytes);
    pc::set_call_logging(true);
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(result, a.rip);
    EXPECT_EQ(keys_after(), a.keys) << "a RIP answer takes one byte more";
    EXPECT_EQ(machine().clock.elapsed_ms, answer_wait_ms + static_cast<uint64_t>(a.passes) * pass_ms);
    EXPECT_EQ(slices(), a.slices);
    EXPECT_EQ(test::caller().written, query_bytes);
    EXPECT_EQ(row_starting_with("Rip Detected").has_value(), a.rip);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Replies, RipAnswerTest,
    ::testing::Values(
        // A short answer is waited on to the last pass; the passes that got a byte release nothing.
        Answer{"ShortRip", "RIP", true, "", all_passes, 13},
        // A received 0 is no byte: it is neither kept nor counted, and its pass releases a
        // slice; a real byte on pass 50 takes that one.
        Answer{"NulsIgnored", "\0R\0I\0P\0"s, true, "", all_passes, 13},
        Answer{"RipAmongNuls", std::string(49, '\0') + "RIP" + std::string(14, '\0'), true, "", all_passes, 12},
        // Fourteen bytes end the listening. What is no RIP answer the caller typed: it stays
        // for the door, before what the port still holds.
        Answer{"FourteenBytesCut", "ABCDEFGHIJKLMNOPQRST", false, "ABCDEFGHIJKLMNOPQRST", 14, 0},
        Answer{"FourteenBytesOfRip", "RIPSCRIP015400ABCDEF", true, "BCDEF", 14, 0},
        Answer{"NulsThenFourteen", std::string(50, '\0') + "ABCDEFGHIJKLMN", false, "ABCDEFGHIJKLMN", 64, 1},
        Answer{"LowerCase", "rip", false, "rip", all_passes, 13},
        Answer{"TwoLetters", "RI", false, "RI", all_passes, 13},
        // Keys typed before the answer are the caller's, and the answer's fourteen bytes are
        // counted from its "RIP", which may begin among the first fourteen.
        Answer{"KeysBeforeTheAnswer", "xRIPSCRIP", true, "x", all_passes, 13},
        Answer{"KeysBeforeAWholeAnswer", "y5\rRIPSCRIP015400\rq", true, "y5\rq", 17, 0},
        Answer{"AnswerAtTheFourteenthByte", "ABCDEFGHIJKLMRIPSCRIP015400", true, "ABCDEFGHIJKLM", 27, 0},
        // A fourteenth byte that could begin the answer is waited on for one that cannot.
        Answer{"NoAnswerAfterAll", "ABCDEFGHIJKLMRIX", false, "ABCDEFGHIJKLMRIX", 16, 0},
        // Past the fourteenth byte nothing is taken for the answer.
        Answer{"AnswerTooLate", "ABCDEFGHIJKLMNRIPSCRIP", false, "ABCDEFGHIJKLMNRIPSCRIP", 14, 0}),
    [](const ::testing::TestParamInfo<Answer>& param_info) { return std::string(param_info.param.name); });

// The caller hangs up after a number of passes, with a byte waiting for each pass and one
// more: every pass tests the carrier before it asks the port, so the check ends in the pass
// after the hang-up, at its moment, and leaves that pass's byte unread.
class RipHangUpTest : public RipTest, public ::testing::WithParamInterface<int> {};

TEST_P(RipHangUpTest, CarrierLostDuringTheCheckEndsTheProgram) {
    const int passes = GetParam();
    const uint64_t hang_up_ms = answer_wait_ms + static_cast<uint64_t>(passes) * pass_ms;
    test::caller().hangs_up_when = [hang_up_ms] { return machine().clock.elapsed_ms >= hang_up_ms; };
    test::caller_types(std::string(static_cast<size_t>(passes), '\0') + "R");
    EXPECT_EQ(check(), 0);
    EXPECT_FALSE(result);
    EXPECT_EQ(machine().clock.elapsed_ms, hang_up_ms);
    EXPECT_EQ(left(), "R");
    EXPECT_EQ(test::caller().written, "\x1b[0;30m\r\n\x1b[!") << "no line break after the check";
    const auto row = row_starting_with("Carrier Dropped, returning to BBS.");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(test::screen_row_text(*row - 1), padded(""));
    EXPECT_FALSE(row_starting_with("Rip Detected").has_value());
}

INSTANTIATE_TEST_SUITE_P(Passes, RipHangUpTest, ::testing::Values(0, 1, 8, 49, 50, all_passes - 1),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                             return "After" + std::to_string(param_info.param) + "Passes";
                         });

// Keys the caller types while the check waits for the answer reach the record screen's
// command prompt after it, in order, ahead of those typed later.
TEST_F(RipTest, KeysTypedDuringTheCheckStayForTheDoor) {
    machine().waiter.while_asleep = [typed = false](uint64_t now_ms) mutable {
        if (typed || now_ms < answer_wait_ms / 2) return;
        typed = true;
        test::caller().arrive("y5\r");
    };
    EXPECT_EQ(check(), 0);
    EXPECT_FALSE(result);
    EXPECT_EQ(test::caller().written, query_bytes);
    EXPECT_EQ(machine().clock.elapsed_ms, answer_wait_ms + all_passes * pass_ms) << "the check keeps its length";
    EXPECT_TRUE(door.last_key_remote);
    test::caller_types("q");
    EXPECT_EQ(keys_after(), "y5\rq");
}

TEST_F(RipTest, ALocalRunAsksNothing) {
    door.local_mode = true;
    test::caller_types("RIPSCRIP015400");
    test::caller().carrier_on = false;
    test::caller().carrier_queries = 0;
    EXPECT_EQ(check(), 0);
    EXPECT_FALSE(result);
    EXPECT_TRUE(test::caller().written.empty());
    EXPECT_EQ(test::caller().carrier_queries, 0);
    EXPECT_EQ(left(), "RIPSCRIP015400");
    EXPECT_EQ(machine().clock.elapsed_ms, 0u);
    EXPECT_FALSE(row_starting_with("Checking for RIP").has_value());
    EXPECT_EQ(rt::where_y(), 1);
}

}  // namespace
