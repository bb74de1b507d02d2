/*
 * Drives sysop_chat with keys from the caller's line and the sysop's console, then compares the
 * exact bytes sent to the caller and the cells on the local screen. The chat works in rows 19 to
 * 24: it starts on row 20 under a banner and later reuses the area in two halves, rows 19 to 21
 * and rows 22 to 24. ESC from either side ends it and clears the area, so tests that inspect the
 * rows let the call's time run out instead. The last tests call clear_rows and chat_new_line
 * directly, or look at what the chat leaves behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/setup/door_state.h"
#include "door/terminal/chat.h"
#include "door/terminal/key_input.h"
#include "door/terminal/output.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/caller_line.h"
#include "tests/support/terminal_fixture.h"
#include "tests/support/test_machine.h"

namespace {

using test::caller;
using test::machine;
using test::screen_attr;
using test::screen_row_text;

constexpr uint8_t scan_f2 = 60;
const std::string banner = " The SYSOP wants to chat with you.       [ESC] to exit.";
// Stands in column 1 of a row begun with Enter. A wrapped line starts without it, except on row
// 19, where the jump from row 24 writes it in both cases.
const std::string marker = "\xAF";

std::string padded(std::string_view text) {
    std::string s(text);
    // Text longer than a screen row is cut to 80 characters, shorter text is filled with blanks.
    s.resize(80, ' ');
    return s;
}

// Takes the column first, while the sequence has the row first: go(1, 19) gives "[19;1f" after the
// ESC.
std::string go(int col, int row) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f"; }

std::string cleared(int first, int last) {
    std::string s;
    for (int row = first; row <= last; ++row) s += go(1, row) + "\x1b[K";
    return s;
}

// What the caller gets before the first key: the brown banner, the cleared area, the marker
// on row 20 and the sysop's colour.
const std::string opening =
    go(1, 19) + "\x1b[30;43m" + banner + "\x1b[K" + "\x1b[0m" + cleared(20, 24) + go(1, 20) + marker + "\x1b[1;36m";

// The ESC itself, then light grey on black and the area cleared.
const std::string closing =
    "\x1b"
    "\x1b[0m" +
    cleared(19, 24);

class ChatTest : public test::TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        // The clock stands at the start hour and an hour is granted, so the time limit does not
        // end a chat unless a test lowers it.
        machine().clock.set_time(10, 0, 0);
        door.start_hour = 10;
        door.minutes_left = 60;
    }

    // Ends the chat without ESC, so that the area stays as the keys left it: once the keys
    // are used up, the call's last minute runs out while the chat waits.
    static int chat_until_the_time_is_up() {
        door.minutes_left = 1;
        machine().waiter.ms_per_wait = 1000;
        // The time limit ends the whole program from inside the chat, so sysop_chat does not
        // return here; run_program catches that end and hands back the exit code. The end also
        // sends the line break that closes the expected output in these tests.
        return rt::run_program(sysop_chat);
    }
};

TEST_F(ChatTest, EachSideTypesInItsColorChangedOncePerSide) {
    test::caller_types("hi");
    machine().console.type("ok\x1b");
    sysop_chat();
    // The opening has already set bold, so a change of side sends just the colour number, and a
    // second key from the same side sends nothing extra. The caller's keys are taken before the
    // sysop's, although both are waiting from the start.
    EXPECT_EQ(caller().written, opening +
                                    "\x1b[33m"
                                    "hi"
                                    "\x1b[36m"
                                    "ok" +
                                    closing);
    EXPECT_EQ(door.cur_fg, 7);
    EXPECT_EQ(door.cur_bg, 0);
}

TEST_F(ChatTest, AreaShowsBannerMarkerAndBothSides) {
    test::caller_types("hi");
    machine().console.type("ok");
    EXPECT_EQ(chat_until_the_time_is_up(), 0);
    EXPECT_EQ(caller().written, opening +
                                    "\x1b[33m"
                                    "hi"
                                    "\x1b[36m"
                                    "ok"
                                    "\r\n");
    EXPECT_EQ(screen_row_text(19), padded(banner));
    // The background reaches column 80 because the end of the row is cleared while the banner's
    // colours are still set. ANSI background 43 is 6 in the console's numbering, hence 0x60.
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(screen_attr(col, 19), 0x60) << "column " << col;
    EXPECT_EQ(screen_row_text(20), padded(marker + "hiok"));
    EXPECT_EQ(screen_attr(1, 20), 0x07);
    // Bold 33 becomes 0x0E for the caller's letters, and bold 36 becomes 0x0B for the sysop's.
    EXPECT_EQ(screen_attr(2, 20), 0x0E);
    EXPECT_EQ(screen_attr(3, 20), 0x0E);
    EXPECT_EQ(screen_attr(4, 20), 0x0B);
    EXPECT_EQ(screen_attr(5, 20), 0x0B);
    for (int row = 21; row <= 24; ++row) EXPECT_EQ(screen_row_text(row), padded("")) << "row " << row;
}

TEST_F(ChatTest, WordTypedAcrossColumn75MovesToTheNextLine) {
    // The marker takes column 1, the letters 2 to 71 and the space 72, so y lands in column 75.
    // That triggers the wrap: the three letters of the word so far are erased, sent again on the
    // next row, and z follows them.
    machine().console.type(std::string(70, 'a') + " wxyz");  // the space lands in column 72
    EXPECT_EQ(chat_until_the_time_is_up(), 0);
    EXPECT_EQ(caller().written,
              opening + std::string(70, 'a') + " wxy" + "\b \b\b \b\b \b" + "\r\n" + "wxy" + "z" + "\r\n");
    EXPECT_EQ(screen_row_text(20), padded(marker + std::string(70, 'a') + " "));
    EXPECT_EQ(screen_row_text(21), padded("wxyz"));
    EXPECT_EQ(screen_attr(1, 21), 0x0B);
}

TEST_F(ChatTest, LineWithoutASpaceContinuesOnTheNextLine) {
    // The marker and 74 letters fill the row up to column 75. With no space there is no word to
    // carry over, so nothing is erased and the last two letters simply go on below.
    machine().console.type(std::string(76, 'b'));
    EXPECT_EQ(chat_until_the_time_is_up(), 0);
    EXPECT_EQ(caller().written, opening + std::string(74, 'b') + "\r\n" + "bb" + "\r\n");
    EXPECT_EQ(screen_row_text(20), padded(marker + std::string(74, 'b')));
    EXPECT_EQ(screen_row_text(21), padded("bb"));
}

TEST_F(ChatTest, BackspaceErasesAndShortensTheWordThatWraps) {
    // Here z reaches column 75 and four letters are erased, w, x, y and z. If the backspace left q
    // in the remembered word, five would be erased and q would come back on the next row.
    machine().console.type(std::string(69, 'a') + " wq\bxyz");
    EXPECT_EQ(chat_until_the_time_is_up(), 0);
    EXPECT_EQ(caller().written, opening + std::string(69, 'a') + " wq" + "\b \b" + "xyz" + "\b \b\b \b\b \b\b \b" +
                                    "\r\n" + "wxyz" + "\r\n");
    EXPECT_EQ(screen_row_text(20), padded(marker + std::string(69, 'a') + " "));
    EXPECT_EQ(screen_row_text(21), padded("wxyz"));
}

TEST_F(ChatTest, BackspaceOnAnEmptyWordStillErasesOnBothScreens) {
    // After the space the remembered word is empty, yet both backspaces still act: the first
    // removes the space, the second the b.
    machine().console.type("ab \b\b");
    EXPECT_EQ(chat_until_the_time_is_up(), 0);
    EXPECT_EQ(caller().written, opening + "ab " + "\b \b" + "\b \b" + "\r\n");
    EXPECT_EQ(screen_row_text(20), padded(marker + "a"));
}

TEST_F(ChatTest, EnterOnRow24ClearsTheTopHalfAndGoesOnAtRow19) {
    // Four Enters lead from row 20 to row 24. The fifth sends no line feed, which would scroll the
    // window, but clears rows 19 to 21 and starts again at the top. The banner goes with them, and
    // its row becomes a chat row.
    machine().console.type("\r\r\r\rabc\rd");
    EXPECT_EQ(chat_until_the_time_is_up(), 0);
    const std::string cr_next_row = "\r\n" + marker;
    EXPECT_EQ(caller().written, opening + cr_next_row +                              // row 21
                                    "\r\n" + cleared(22, 24) + go(1, 22) + marker +  // row 22 clears the bottom half
                                    cr_next_row + cr_next_row + "abc" +              // rows 23 and 24
                                    "\r" + cleared(19, 21) + go(1, 19) + marker + "d" + "\r\n");
    EXPECT_EQ(screen_row_text(19), padded(marker + "d"));
    EXPECT_EQ(screen_row_text(20), padded(""));
    EXPECT_EQ(screen_row_text(21), padded(""));
    EXPECT_EQ(screen_row_text(22), padded(marker));
    EXPECT_EQ(screen_row_text(23), padded(marker));
    EXPECT_EQ(screen_row_text(24), padded(marker + "abc"));
}

TEST_F(ChatTest, ReachingRow22AgainClearsTheBottomHalf) {
    // Three more Enters after the d go through rows 20 and 21 to 22, where the older lines, "abc"
    // among them, are wiped before e is written.
    machine().console.type("\r\r\r\rabc\rd\r\r\re");
    EXPECT_EQ(chat_until_the_time_is_up(), 0);
    EXPECT_EQ(screen_row_text(19), padded(marker + "d"));
    EXPECT_EQ(screen_row_text(20), padded(marker));
    EXPECT_EQ(screen_row_text(21), padded(marker));
    EXPECT_EQ(screen_row_text(22), padded(marker + "e"));
    EXPECT_EQ(screen_row_text(23), padded(""));  // the time-up line break's row
    EXPECT_EQ(screen_row_text(24), padded(""));
}

TEST_F(ChatTest, WrapOnRow24JumpsToRow19AfterTheMarker) {
    machine().console.type("\r\r\r\r" + std::string(70, 'c') + " wxyz");
    EXPECT_EQ(chat_until_the_time_is_up(), 0);
    const std::string tail =
        std::string(70, 'c') + " wxy" + "\b \b\b \b\b \b" + cleared(19, 21) + go(1, 19) + marker + "wxy" + "z" + "\r\n";
    // Only the end of the output is compared, from the long line on; the four Enters before it are
    // covered by the tests above.
    EXPECT_EQ(caller().written.substr(caller().written.size() - tail.size()), tail);
    EXPECT_EQ(screen_row_text(19), padded(marker + "wxyz"));
    EXPECT_EQ(screen_row_text(24), padded(marker + std::string(70, 'c') + " "));
}

class EscEnds : public ChatTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EscEnds, EscFromEitherSideEndsTheChat) {
    const bool from_caller = GetParam();
    if (from_caller) {
        test::caller_types("\x1b");
    } else {
        machine().console.type("\x1b");
    }
    sysop_chat();
    // The caller's ESC counts as a key of that side, so the colour changes before the ESC is
    // echoed. The sysop's colour is already set.
    EXPECT_EQ(caller().written, opening + (from_caller ? "\x1b[33m" : "") + closing);
    for (int row = 19; row <= 24; ++row) {
        EXPECT_EQ(screen_row_text(row), padded("")) << "row " << row;
        EXPECT_EQ(screen_attr(1, row), 0x07) << "row " << row;
        EXPECT_EQ(screen_attr(80, row), 0x07) << "row " << row;
    }
    EXPECT_EQ(rt::text_attr(), 0x07);
    EXPECT_EQ(rt::where_x(), 1);
    // The area is cleared from top to bottom, which leaves the cursor at the start of row 24.
    EXPECT_EQ(rt::where_y(), 24);
}

INSTANTIATE_TEST_SUITE_P(Sides, EscEnds, ::testing::Values(false, true),
                         [](const auto& test_info) { return std::string(test_info.param ? "caller" : "sysop"); });

TEST_F(ChatTest, F2ChatEndsTheKeyReadWithCtrlC) {
    machine().console.type_extended(scan_f2);
    machine().console.type_extended(scan_f2);  // ignored while the chat runs
    machine().console.type("a\x1b");
    // The key read does not go back to waiting after the chat; it returns 3, the code of Ctrl-C.
    // The ESC that ended the chat is not passed on.
    EXPECT_EQ(door_read_key(), 3);
    EXPECT_FALSE(door.in_chat);
    EXPECT_EQ(caller().written, opening + "a" + closing);
}

TEST_F(ChatTest, CallerSeesTheSameChatWithTheLocalScreenOffOrInterpreted) {
    // All four runs share one fixture, so colours, window and cursor are put back each time. The
    // caller's bytes can then differ only through the two flags.
    const auto run = [](bool screen_off, bool ansi_local) {
        caller().written.clear();
        door.local_screen_off = screen_off;
        door.ansi_local = ansi_local;
        door.cur_fg = 7;
        door.cur_bg = 0;
        rt::window(1, 1, 80, 24);
        rt::goto_xy(1, 1);
        test::caller_types("hi there ");
        machine().console.type(std::string(65, 'a') + " wxyz\r" + std::string(80, 'b') + "\b\b\r\r\r\r\r" +
                               std::string(60, 'c') + " de\bfghijklmnopqrstuvwxyz\r\r\x1b");
        sysop_chat();
        return caller().written;
    };
    const std::string screen_on = run(false, false);
    // Without this check, four runs that all broke off at the same early point would compare as
    // equal.
    ASSERT_TRUE(screen_on.ends_with(closing));
    EXPECT_EQ(run(false, true), screen_on);
    EXPECT_EQ(run(true, false), screen_on);
    EXPECT_EQ(run(true, true), screen_on);
}

TEST_F(ChatTest, ClearRowsGoesToEachRowAndClearsItsEnd) {
    rt::goto_xy(10, 5);
    rt::console_write("xxxxxxxxxxxxxxxxxxxx");
    rt::goto_xy(10, 6);
    rt::console_write("yyyyyyyyyyyyyyyyyyyy");
    // Clearing starts at column 15, so the five letters in columns 10 to 14 stay on both rows.
    clear_rows(15, 5, 6);
    EXPECT_EQ(caller().written, go(15, 5) + "\x1b[K" + go(15, 6) + "\x1b[K");
    EXPECT_EQ(screen_row_text(5), padded(std::string(9, ' ') + "xxxxx"));
    EXPECT_EQ(screen_row_text(6), padded(std::string(9, ' ') + "yyyyy"));
    EXPECT_EQ(rt::where_x(), 15);
    EXPECT_EQ(rt::where_y(), 6);

    caller().written.clear();
    caller().carrier_queries = 0;
    // When the first row is past the last, nothing is sent and the carrier is not even asked for.
    clear_rows(1, 7, 6);
    EXPECT_EQ(caller().written, "");
    EXPECT_EQ(caller().carrier_queries, 0);
}

TEST_F(ChatTest, NewLineRecyclesTheAreaInTwoHalves) {
    // Without wrapped, the line break for Enter has already been sent, so row 20 needs nothing
    // more and row 22 only the clearing. With wrapped, the function sends the break itself and
    // then looks at the row it reached: from 21 it arrives on 22 and clears the lower half. On row
    // 24 both ways lead to row 19.
    const struct {
        int16_t col, row;
        bool wrapped;
        std::string sent;
        int end_col, end_row;
    } cases[] = {
        {30, 20, false, "", 30, 20},
        {30, 20, true, "\r\n", 1, 21},
        {30, 21, true, "\r\n" + cleared(22, 24) + go(1, 22), 1, 22},
        {30, 22, false, cleared(22, 24) + go(1, 22), 1, 22},
        {30, 23, true, "\r\n", 1, 24},
        {30, 24, false, cleared(19, 21) + go(1, 19) + marker, 2, 19},
        {30, 24, true, cleared(19, 21) + go(1, 19) + marker, 2, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " wrapped " << c.wrapped);
        door_goto(c.col, c.row);
        // Placing the cursor also sends bytes to the caller, so they are dropped before the call
        // under test.
        caller().written.clear();
        chat_new_line(c.wrapped);
        EXPECT_EQ(caller().written, c.sent);
        EXPECT_EQ(rt::where_x(), c.end_col);
        EXPECT_EQ(rt::where_y(), c.end_row);
    }
}

}  // namespace

namespace {

TEST_F(ChatTest, TheClosingEscLeavesNoSequencePendingOnTheSysopsScreen) {
    // With this flag the local screen runs output through the ANSI interpreter, where an ESC left
    // open would show its glyph and swallow the N of the next text.
    door.ansi_local = true;
    machine().console.type("\x1b");
    sysop_chat();
    door_goto(1, 10);
    door_write("Next");
    EXPECT_EQ(test::screen_text(1, 10, 5), "Next ") << "the application's text shows whole, no ESC glyph";
}

}  // namespace
