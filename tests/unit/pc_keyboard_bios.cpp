/*
 * Drives the keyboard services of int 16h on a test machine. Typed keys start on the fake console,
 * move into a buffer that holds fifteen, and leave it through the read function. The tests tell a
 * call that waited from one that did not by the waiter's count of host waits, and a hook run at
 * those waits can type a key in the middle of a read.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pc/idle.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "tests/support/test_machine.h"

namespace {

// Returns the whole of AX: the scan code in the high byte and the character in the low one.
uint16_t read_key() {
    pc::Registers r;
    r.ax.set_hi(0x00);
    pc::intr(0x16, r);
    return r.ax.w;
}

// AH=01h: whether a key waits, and which.
bool key_waiting(uint16_t& key, uint8_t function = 0x01) {
    pc::Registers r;
    // A marker in AL: a call that finds no key must leave AX alone, so function 01h then gives
    // back 0x01CD.
    r.ax.w = 0xABCD;
    r.ax.set_hi(function);
    // ZF starts clear, so an empty buffer shows only if the call itself sets it.
    r.flags = 0x0202;
    pc::intr(0x16, r);
    EXPECT_EQ(r.flags & ~pc::flag_zero, 0x0202);  // only ZF changes
    key = r.ax.w;
    return !(r.flags & pc::flag_zero);
}

int waits() { return test::machine().waiter.waits; }

// SetUp resets this count but not type_after_hooks, so a test that adds the hook sets that first.
int hooks_run = 0;
int type_after_hooks = 0;

// A key typed while the program waits: after the given number of host waits.
void type_later() {
    // Equality, not "at least", so that the key is typed once however many waits follow.
    if (++hooks_run == type_after_hooks) test::machine().console.type("k");
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        test::start_test_machine();
        hooks_run = 0;
    }
};

TEST_F(Keyboard, ReadWaitsThroughIdleWaitsForAKey) {
    type_after_hooks = 3;
    pc::add_idle_hook(type_later);
    EXPECT_EQ(read_key(), 'k');
    // The hook runs once for each wait and types at the third, which ends the read.
    EXPECT_EQ(waits(), 3);
}

TEST_F(Keyboard, ReadTakesAWaitingKeyAtOnce) {
    test::machine().console.type("x");
    test::machine().console.type_extended(59);
    EXPECT_EQ(read_key(), 'x');
    // An extended key has a zero low byte and its code in the high one: 59 gives 0x3B00.
    EXPECT_EQ(read_key(), 59 << 8);
    EXPECT_EQ(waits(), 0);
}

class KeyStatus : public Keyboard, public ::testing::WithParamInterface<int> {};

TEST_P(KeyStatus, StatusLeavesTheKeyInTheBuffer) {
    const int f = GetParam();
    const auto function = static_cast<uint8_t>(f);
    uint16_t key = 0;
    EXPECT_FALSE(key_waiting(key, function));
    // For function 11h this is 0x11CD.
    EXPECT_EQ(key, 0x00CD | f << 8);  // AX untouched when empty
    test::machine().console.type_extended(72);
    EXPECT_TRUE(key_waiting(key, function));
    EXPECT_EQ(key, 72 << 8);
    EXPECT_TRUE(key_waiting(key, function));
    EXPECT_EQ(key, 72 << 8);
    EXPECT_EQ(pc::keyboard_count(), 1u);
    EXPECT_EQ(read_key(), 72 << 8);
    EXPECT_FALSE(key_waiting(key, function));
}

INSTANTIATE_TEST_SUITE_P(Functions, KeyStatus, ::testing::Values(0x01, 0x11), [](const auto& test_info) {
    return std::string(test_info.param == 0x01 ? "ah_01" : "ah_11");
});

TEST_F(Keyboard, ExtendedReadIsTheSameAsRead) {
    test::machine().console.type("z");
    pc::Registers r;
    r.ax.w = 0x1000;
    pc::intr(0x16, r);
    EXPECT_EQ(r.ax.w, 'z');
}

TEST_F(Keyboard, FifteenKeysInTheBufferTheRestWaitOnTheConsole) {
    std::vector<uint16_t> typed;
    // Each key differs in both bytes, from 0x1061 to 0x2374, so a lost or swapped key shows in the
    // comparison.
    for (int i = 0; i < 20; ++i) typed.push_back(static_cast<uint16_t>((0x10 + i) << 8 | ('a' + i)));
    for (const uint16_t k : typed) test::machine().console.keys.push_back(k);
    pc::keyboard_take_console_keys();
    EXPECT_EQ(pc::keyboard_count(), 15u);
    EXPECT_FALSE(pc::keyboard_push(0x1234));
    EXPECT_TRUE(test::machine().console.keys_left());

    std::vector<uint16_t> read;
    // The last five keys come from the console as reads make room, with no host wait.
    for (int i = 0; i < 20; ++i) read.push_back(read_key());
    EXPECT_EQ(read, typed);
    EXPECT_EQ(pc::keyboard_count(), 0u);
    EXPECT_EQ(waits(), 0);
}

TEST_F(Keyboard, KeysTypedWhileTheBufferIsFullAreNotLost) {
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(pc::keyboard_push(static_cast<uint16_t>('A' + i)));
    test::machine().console.type("xyz");
    pc::keyboard_take_console_keys();  // 'x' is taken from the console and held
    EXPECT_EQ(pc::keyboard_count(), 15u);
    std::vector<uint16_t> read;
    for (int i = 0; i < 18; ++i) read.push_back(read_key());
    std::vector<uint16_t> expected;
    for (int i = 0; i < 15; ++i) expected.push_back(static_cast<uint16_t>('A' + i));
    for (const char c : {'x', 'y', 'z'}) expected.push_back(static_cast<uint16_t>(c));
    EXPECT_EQ(read, expected);
}

TEST_F(Keyboard, BufferWrapsAround) {
    // Four rounds of eleven make 44 keys, so a buffer of fifteen passes its end more than once.
    // Emptying it each round keeps every push within its room.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 11; ++i) ASSERT_TRUE(pc::keyboard_push(static_cast<uint16_t>(round * 100 + i)));
        for (int i = 0; i < 11; ++i) ASSERT_EQ(read_key(), round * 100 + i);
    }
}

TEST_F(Keyboard, ARunOfEmptyPollsIdlesOnce) {
    uint16_t key = 0;
    // One poll short of a full run, so the next empty poll is the one that idles. The count then
    // starts from nothing, as the second loop shows.
    for (int i = 1; i < pc::polls_before_idle; ++i) ASSERT_FALSE(key_waiting(key));
    EXPECT_EQ(waits(), 0);
    EXPECT_FALSE(key_waiting(key));
    EXPECT_EQ(waits(), 1);
    for (int i = 1; i < pc::polls_before_idle; ++i) ASSERT_FALSE(key_waiting(key));
    EXPECT_EQ(waits(), 1);
    EXPECT_FALSE(key_waiting(key));
    EXPECT_EQ(waits(), 2);
}

// A release of the time slice hands the program back at once, so a loop that polls and
// releases is still a program polling: the run goes on across the release.
TEST_F(Keyboard, ATimeSliceReleaseLeavesTheRunGoing) {
    uint16_t key = 0;
    for (int i = 0; i < pc::polls_before_idle - 1; ++i) ASSERT_FALSE(key_waiting(key));
    pc::Registers r;
    pc::intr(0x28, r);
    // This wait is the release's own; the poll after it completes the run and makes the second.
    ASSERT_EQ(waits(), 1);
    EXPECT_FALSE(key_waiting(key));
    EXPECT_EQ(waits(), 2);
    for (int i = 0; i < pc::polls_before_idle - 1; ++i) ASSERT_FALSE(key_waiting(key));
    EXPECT_EQ(waits(), 2);
}

TEST_F(Keyboard, PollsThatFindAKeyDoNotIdle) {
    test::machine().console.type("q");
    uint16_t key = 0;
    // The same key is found each time, since a status call does not remove it. Three runs' worth
    // of polls would have idled three times had they been empty.
    for (int i = 0; i < 3 * pc::polls_before_idle; ++i) ASSERT_TRUE(key_waiting(key));
    EXPECT_EQ(waits(), 0);
}

TEST_F(Keyboard, IdleWaitMovesConsoleKeysIntoTheBuffer) {
    test::machine().console.one_key_per_wait = true;
    test::machine().waiter.ms_per_wait = 1;  // each release a host wait of its own
    test::machine().console.type("ab");
    pc::Registers r;
    pc::intr(0x28, r);
    EXPECT_EQ(pc::keyboard_count(), 1u);
    pc::intr(0x28, r);
    EXPECT_EQ(pc::keyboard_count(), 2u);
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), 'b');
}

}  // namespace
