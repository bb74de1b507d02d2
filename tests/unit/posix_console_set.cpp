/*
 * Runs a ConsoleSet of fake consoles as if it were one console: screens and beeps go out to the
 * members, and key words come back through next_key. The fakes are declared ahead of the set, so
 * they outlive it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "posix/console/console_set.h"
#include "tests/support/test_machine.h"

namespace {

std::vector<uint16_t> keys_from(pc::backend::Console& console) {
    std::vector<uint16_t> keys;
    // next_key both reports and delivers a key, so this loop empties the set.
    for (uint16_t key = 0; console.next_key(key);) keys.push_back(key);
    return keys;
}

TEST(ConsoleSet, EveryMemberSeesTheScreenAndHearsTheBeep) {
    test::FakeConsole first, second;
    posix::ConsoleSet set;
    set.add(first);
    set.add(second);
    std::array<uint8_t, 80 * 25 * 2> cells{};
    pc::backend::ScreenView view;
    view.cells = cells.data();
    set.present(view);
    set.present(view);
    set.beep();
    EXPECT_EQ(first.presents, 2);
    EXPECT_EQ(second.presents, 2);
    EXPECT_EQ(first.beeps, 1);
    EXPECT_EQ(second.beeps, 1);
}

// A console that joins later takes part from then on; keys come from every member, none
// lost or doubled.
TEST(ConsoleSet, KeysComeFromEveryMember) {
    test::FakeConsole first, joined;
    posix::ConsoleSet set;
    set.add(first);
    first.type("ab");
    EXPECT_EQ(keys_from(set), (std::vector<uint16_t>{'a', 'b'}));
    set.add(joined);
    joined.type("x");
    first.type("c");
    joined.type_extended(68);
    // The x was typed before the c, yet c leads, so keys are not merged by typing time. 68 << 8 is
    // 0x4400: an extended key has a zero low byte.
    EXPECT_EQ(keys_from(set), (std::vector<uint16_t>{'c', 'x', 68 << 8}));
    EXPECT_FALSE(first.keys_left() || joined.keys_left());
}

TEST(ConsoleSet, AnEmptySetHasNoKeys) {
    posix::ConsoleSet set;
    uint16_t key = 7;
    EXPECT_FALSE(set.next_key(key));
}

}  // namespace
