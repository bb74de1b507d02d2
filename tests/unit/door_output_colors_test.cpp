/*
 * Checks which escape sequences the door_set_ colour calls send to the remote caller and what they
 * do to the local text attribute. The tests put start colours into the shared door state, make a
 * call, then compare the bytes collected in caller().written and the colours left in door.
 * Foregrounds run from 0 to 31, where 8 adds bright and 16 adds blinking; backgrounds run from 0
 * to 7. Both door and the collected bytes carry over from one call to the next, so a loop that
 * compares bytes must set the colours and empty the buffer before the call under test.
 */
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>

#include "door/setup/door_state.h"
#include "door/terminal/output.h"
#include "runtime/console.h"
#include "tests/support/caller_line.h"
#include "tests/support/terminal_fixture.h"

namespace {

using test::caller;

class ColorTest : public test::TerminalTest {};

enum class Call { fg, bg, colors };

// One change from start to end: prev_fg and prev_bg are the tracked colours before the call, sent
// is the exact output. For Call::bg the new background stands in a; b counts only for Call::colors
// and is 0 otherwise. Red and blue swap places between these colour numbers and the ANSI digits,
// so foreground 4 is sent as 31 and background 1 as 44.
struct ColorCase {
    int prev_fg, prev_bg;
    Call call;
    int a, b;
    const char* sent;
    int fg_after, bg_after;
};

void make_call(const ColorCase& c) {
    switch (c.call) {
        case Call::fg: door_set_fg(c.a); break;
        case Call::bg: door_set_bg(c.a); break;
        case Call::colors: door_set_colors(c.a, c.b); break;
    }
}

TEST_F(ColorTest, SequencesSentForEachChange) {
    // Going from 14 on 1 to foreground 3 shows the main rule: 14 is bright and 3 is not,
    // brightness is dropped with a reset, and the reset loses the background too, so 0;36;44 is
    // sent. A change that ends in 7 on 0 after such a reset needs nothing more, so it shrinks to a
    // bare 0.
    const ColorCase cases[] = {
        // The documented examples.
        {7, 0, Call::fg, 14, 0, "\x1b[1;33m", 14, 0},
        {14, 0, Call::fg, 7, 0, "\x1b[0m", 7, 0},
        {14, 1, Call::fg, 3, 0, "\x1b[0;36;44m", 3, 1},
        {23, 0, Call::fg, 31, 0, "\x1b[1;37m", 31, 0},
        {7, 0, Call::colors, 15, 1, "\x1b[1;37;44m", 15, 1},
        {14, 1, Call::colors, 3, 0, "\x1b[0;36m", 3, 0},
        {7, 1, Call::colors, 11, 0, "\x1b[1;36;40m", 11, 0},
        {7, 0, Call::bg, 4, 0, "\x1b[41m", 7, 4},
        {7, 4, Call::bg, 0, 0, "\x1b[0m", 7, 0},
        // A foreground change without a reset leaves the background unstated.
        {7, 1, Call::fg, 14, 0, "\x1b[1;33m", 14, 1},
        // Light grey over a coloured background is no plain reset.
        {14, 1, Call::fg, 7, 0, "\x1b[0;37;44m", 7, 1},
        {7, 1, Call::fg, 2, 0, "\x1b[32m", 2, 1},
        {31, 0, Call::fg, 12, 0, "\x1b[0;1;31m", 12, 0},
        {14, 4, Call::bg, 0, 0, "\x1b[40m", 14, 0},
        {7, 0, Call::bg, 7, 0, "\x1b[47m", 7, 7},
        // door_set_colors with one side unchanged is the single-colour call.
        {14, 1, Call::colors, 14, 2, "\x1b[42m", 14, 2},
        {7, 1, Call::colors, 14, 1, "\x1b[1;33m", 14, 1},
        {14, 1, Call::colors, 7, 1, "\x1b[0;37;44m", 7, 1},
        // Both changing.
        {14, 1, Call::colors, 7, 0, "\x1b[0m", 7, 0},
        {14, 0, Call::colors, 3, 5, "\x1b[0;36;45m", 3, 5},
        {2, 3, Call::colors, 20, 0, "\x1b[5;31;40m", 20, 0},
        {31, 2, Call::colors, 8, 6, "\x1b[0;1;30;43m", 8, 6},
        {0, 1, Call::colors, 6, 0, "\x1b[33;40m", 6, 0},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prev_fg << "/" << c.prev_bg << " call " << static_cast<int>(c.call) << " "
                                        << c.a << "," << c.b);
        caller().written.clear();
        // The tracked colours are written directly, not through door_set_colors, so preparing a
        // case sends no bytes and the previous case's end colours have no influence.
        door.cur_fg = static_cast<uint8_t>(c.prev_fg);
        door.cur_bg = static_cast<uint8_t>(c.prev_bg);
        make_call(c);
        EXPECT_EQ(caller().written, c.sent);
        EXPECT_EQ(door.cur_fg, c.fg_after);
        EXPECT_EQ(door.cur_bg, c.bg_after);
    }
}

// Rows: new class; columns: previous class (plain, bright, blinking, bright blinking).
constexpr std::array<std::array<const char*, 4>, 4> prefixes{{
    {"", "0;", "0;", "0;"},
    {"1;", "", "0;1;", "0;1;"},
    {"5;", "0;5;", "", "0;5;"},
    {"1;5;", "5;", "1;", ""},
}};

// A prefix begins with a reset exactly when the previous class has an attribute that the new one
// lacks. Otherwise just the missing attributes are added: bright to bright blinking needs 5;
// alone, while blinking to bright needs 0;1; to get rid of the blinking.
TEST_F(ColorTest, PrefixForEveryClassTransition) {
    for (int next = 0; next < 4; ++next) {
        for (int prev = 0; prev < 4; ++prev) {
            const std::string prefix = prefixes[next][prev];
            const bool reset = prefix.starts_with("0;");
            // Green before, red after: never the same colour, never the plain light grey.
            for (int bg : {0, 3}) {
                SCOPED_TRACE(testing::Message() << "new class " << next << ", previous " << prev << ", bg " << bg);
                caller().written.clear();
                // Class times 8 plus the base colour gives the foreground, so class 3 makes 26
                // from green 2 and, below, 28 from red 4.
                door.cur_fg = static_cast<uint8_t>(prev * 8 + 2);
                door.cur_bg = static_cast<uint8_t>(bg);
                door_set_fg(next * 8 + 4);
                // A reset turns the background black, so 3 must be stated again as 46 while 0
                // needs nothing. From 10 on 3 to foreground 4 the bytes are therefore 0;31;46.
                const std::string restated = reset && bg != 0 ? ";46" : "";
                EXPECT_EQ(caller().written, "\x1b[" + prefix + "31" + restated + "m");
            }
            SCOPED_TRACE(testing::Message() << "door_set_colors, new class " << next << ", previous " << prev);
            caller().written.clear();
            door.cur_fg = static_cast<uint8_t>(prev * 8 + 2);
            // The background now goes from 3 to 0. A reset already brings black, so 40 appears
            // only without one: class 1 to class 3 sends 5;31;40, class 1 to class 0 sends 0;31.
            door.cur_bg = 3;
            door_set_colors(next * 8 + 4, 0);
            EXPECT_EQ(caller().written, "\x1b[" + prefix + "31" + (reset ? "" : ";40") + "m");
        }
    }
}

using VoidCall = void (*)();

TEST_F(ColorTest, IgnoredCallsChangeNothing) {
    // Two reasons make a call a no-op: a value outside its range, or colours that are already the
    // tracked ones. In door_set_colors one bad value rejects the pair, so (3, 9) does not apply
    // the valid foreground 3 either.
    const VoidCall calls[] = {
        [] { door_set_fg(32); },        [] { door_set_fg(255); },       [] { door_set_fg(-1); },
        [] { door_set_fg(14); },        [] { door_set_bg(8); },         [] { door_set_bg(2); },
        [] { door_set_colors(3, 9); },  [] { door_set_colors(32, 1); }, [] { door_set_colors(14, 2); },
        [] { door_set_colors(-3, 1); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i);
        door.cur_fg = 14;
        door.cur_bg = 2;
        door.local_fg = 14;
        door.local_bg = 2;
        // 0x2E is the attribute byte for 14 on 2, matching the colours set above, so a stray
        // recolouring with other values would show.
        rt::set_text_attr(0x2E);
        caller().written.clear();
        caller().carrier_queries = 0;
        calls[i]();
        EXPECT_EQ(caller().written, "");
        EXPECT_EQ(caller().carrier_queries, 0);
        EXPECT_EQ(door.cur_fg, 14);
        EXPECT_EQ(door.cur_bg, 2);
        EXPECT_EQ(door.local_fg, 14);
        EXPECT_EQ(door.local_bg, 2);
        EXPECT_EQ(rt::text_attr(), 0x2E);
    }
}

// door_write does not interpret the codes it sends, so cur_fg still says 12 after the raw green
// and the repeated call is dropped. Code that sends raw colours must put a different value into
// cur_fg to force the next change out; from 1, a plain colour, 12 then needs 1;31 without a reset.
TEST_F(ColorTest, SameColorIsNotResentAfterRawCodesUntilCurFgChanges) {
    door_set_fg(12);
    caller().written.clear();
    door_write("\x1b[0;32m");
    door_set_fg(12);
    EXPECT_EQ(caller().written, "\x1b[0;32m");
    door.cur_fg = 1;
    door_set_fg(12);
    EXPECT_EQ(caller().written, "\x1b[0;32m\x1b[1;31m");
}

// The attribute packs the low four foreground bits, the background in bits 4 to 6 and blinking in
// bit 7. For 27 on 6 that is 0x0B + 0x60 + 0x80 = 0xEB. With local_color false the attribute stays
// as it was, yet local_fg and local_bg still take the new colours.
struct LocalCase {
    VoidCall call;
    bool local_color;
    uint8_t attr;
    int16_t local_fg, local_bg;
};

TEST_F(ColorTest, LocalAttributeFollowsOnlyWithLocalColor) {
    const LocalCase cases[] = {
        {[] { door_set_fg(14); }, true, 0x0E, 14, 0},         {[] { door_set_fg(20); }, true, 0x84, 20, 0},
        {[] { door_set_fg(29); }, true, 0x8D, 29, 0},         {[] { door_set_bg(5); }, true, 0x57, 7, 5},
        {[] { door_set_colors(27, 6); }, true, 0xEB, 27, 6},  {[] { door_set_colors(0, 7); }, true, 0x70, 0, 7},
        {[] { door_set_fg(14); }, false, 0x07, 14, 0},        {[] { door_set_bg(5); }, false, 0x07, 7, 5},
        {[] { door_set_colors(27, 6); }, false, 0x07, 27, 6}, {[] { local_text_color(25); }, true, 0x89, 25, 0},
        {[] { local_text_background(3); }, true, 0x37, 7, 3}, {[] { local_text_color(25); }, false, 0x07, 25, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const LocalCase& c = cases[i];
        // Tracked and local colours both start over at 7 on 0: a leftover equal to the requested
        // colour would turn the call into a no-op, and the half a call does not touch is expected
        // to keep its start value.
        door.cur_fg = 7;
        door.cur_bg = 0;
        door.local_fg = 7;
        door.local_bg = 0;
        door.local_color = c.local_color;
        rt::set_text_attr(0x07);
        c.call();
        EXPECT_EQ(rt::text_attr(), c.attr);
        EXPECT_EQ(door.local_fg, c.local_fg);
        EXPECT_EQ(door.local_bg, c.local_bg);
    }
}

// The three changes build on each other: 7 to 14 adds bright, the background follows alone as 44,
// and 14 to 4 drops bright, hence the reset in front of 31;42. The local attribute and local
// colours keep their start values throughout.
TEST_F(ColorTest, LocalScreenOffLeavesLocalSideButSends) {
    door.local_screen_off = true;
    door_set_fg(14);
    door_set_bg(1);
    door_set_colors(4, 2);
    EXPECT_EQ(caller().written, "\x1b[1;33m\x1b[44m\x1b[0;31;42m");
    EXPECT_EQ(door.cur_fg, 4);
    EXPECT_EQ(door.cur_bg, 2);
    EXPECT_EQ(rt::text_attr(), 0x07);
    EXPECT_EQ(door.local_fg, 7);
    EXPECT_EQ(door.local_bg, 0);
}

TEST_F(ColorTest, LocalModeSendsNothingButColorsLocally) {
    // With the carrier off as well, a call that still tested the line would be noticed. The
    // colours are tracked as usual, and the last pair, 4 on 2, ends up locally as 0x24.
    door.local_mode = true;
    caller().carrier_on = false;
    caller().carrier_queries = 0;
    door_set_fg(14);
    door_set_bg(1);
    door_set_colors(4, 2);
    EXPECT_EQ(caller().written, "");
    EXPECT_EQ(caller().carrier_queries, 0);
    EXPECT_EQ(door.cur_fg, 4);
    EXPECT_EQ(door.cur_bg, 2);
    EXPECT_EQ(rt::text_attr(), 0x24);
}

}  // namespace
