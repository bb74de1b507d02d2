/*
 * Checks what the door's output calls send to the caller, what they draw on the local screen, and
 * when they test the carrier. The tests run those calls on the fixture's fake machine and compare
 * the bytes gathered in caller().written with the characters, colours and cursor of the screen.
 * Switches in the shared door state, such as local mode or the local screen being off, are set
 * before the call because they decide which side gets what. Where losing the carrier ends the
 * program, the calls run inside rt::run_program, which brings control back to the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/setup/door_state.h"
#include "door/terminal/output.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/caller_line.h"
#include "tests/support/terminal_fixture.h"
#include "tests/support/test_machine.h"

namespace {

using test::caller;
using test::screen_attr;
using test::screen_char;
using test::screen_row_text;
using test::screen_text;

class TextTest : public test::TerminalTest {};

// Set by a program body once the calls under test have returned; false afterwards means the
// program ended inside one of them. It is at file level because the bodies are lambdas without
// captures, and it outlasts a test, so clear it before each run.
bool reached_end = false;
bool write_line = false;

std::string padded(std::string_view text) {
    std::string s(text);
    s.resize(80, ' ');
    return s;
}

// The caller hangs up once the line has carried this many bytes.
void hang_up_after(size_t bytes) {
    // The count is captured by value because the predicate is called after this function has
    // returned.
    caller().hangs_up_when = [bytes] { return caller().written.size() >= bytes; };
}

TEST_F(TextTest, WriteSendsAndDrawsWithOneCarrierTest) {
    door_write("Hello");
    EXPECT_EQ(caller().written, "Hello");
    EXPECT_EQ(screen_text(1, 1, 6), "Hello ");
    EXPECT_EQ(rt::where_x(), 6);
    EXPECT_EQ(rt::where_y(), 1);
}

// The carrier is tested once before the text: a caller who hangs up after its first byte
// still gets all of it, and the next write ends the call.
struct CarrierCase {
    const char* name;
    bool write_line;
    std::string sent;
    // One row below the cursor: "Hello" leaves it on row 1, so the message is on row 2; the line
    // break moves both down by one.
    int message_row;  // where "Carrier Dropped" lands
};

class CarrierTest : public TextTest, public ::testing::WithParamInterface<CarrierCase> {};

TEST_P(CarrierTest, IsTestedOncePerCallNotPerByte) {
    const CarrierCase& c = GetParam();
    // The H alone makes the caller hang up. The rest of the text and the line break must still
    // arrive, while the later "d" meets a fresh carrier test and must not.
    hang_up_after(1);
    reached_end = false;
    write_line = c.write_line;
    const int code = rt::run_program([] {
        if (write_line)
            door_write_line("Hello");
        else
            door_write("Hello");
        reached_end = true;
        door_write("d");
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(reached_end);
    EXPECT_EQ(caller().written, c.sent);
    EXPECT_EQ(screen_row_text(c.message_row), padded("Carrier Dropped, returning to BBS."));
}

INSTANTIATE_TEST_SUITE_P(Writes, CarrierTest,
                         ::testing::Values(CarrierCase{"DoorWrite", false, "Hello", 2},
                                           CarrierCase{"DoorWriteLine", true, "Hello\r\n", 3}),
                         [](const ::testing::TestParamInfo<CarrierCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST_F(TextTest, WriteLineEndsTheLineOnBothSides) {
    door_write_line("abc");
    door_write("d");
    EXPECT_EQ(caller().written, "abc\r\nd");
    EXPECT_EQ(screen_text(1, 1, 4), "abc ");
    EXPECT_EQ(screen_char(1, 2), 'd');
}

TEST_F(TextTest, LongTextsAreCutAt255) {
    const std::string long_text(300, 'x');
    door_write(long_text);
    EXPECT_EQ(caller().written, std::string(255, 'x'));
    caller().written.clear();
    door_write_line(long_text);
    EXPECT_EQ(caller().written, std::string(255, 'x') + "\r\n") << "the line break is never cut off";
    EXPECT_EQ(rt::where_x(), 1);
    caller().written.clear();
    // 254 letters and the two bytes of the break make 256, so a limit counted over both would cut
    // here. The 255 applies to the text alone.
    door_write_line(std::string(254, 'y'));
    EXPECT_EQ(caller().written, std::string(254, 'y') + "\r\n");
}

TEST_F(TextTest, EmptyWriteStillTestsTheCarrier) {
    caller().carrier_queries = 0;
    door_write("");
    EXPECT_EQ(caller().written, "");
    EXPECT_EQ(caller().carrier_queries, 1) << "the carrier test is all the line sees";
}

TEST_F(TextTest, EmptyWriteWithoutCarrierEndsTheProgram) {
    caller().carrier_on = false;
    caller().carrier_queries = 0;
    reached_end = false;
    // Without a carrier door_write does not return, so only rt::run_program can hand control back
    // for the checks.
    const int code = rt::run_program([] {
        door_write("");
        reached_end = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reached_end);
    EXPECT_EQ(caller().written, "");
    EXPECT_EQ(caller().carrier_queries, 1);
    EXPECT_EQ(screen_row_text(2), padded("Carrier Dropped, returning to BBS."));
}

TEST_F(TextTest, LostCarrierStopsBeforeTheFirstByte) {
    caller().carrier_on = false;
    reached_end = false;
    const int code = rt::run_program([] {
        door_write_line("never");
        reached_end = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reached_end);
    EXPECT_EQ(caller().written, "");
    // The text is missing on the local screen as well, so the carrier test also comes before the
    // drawing.
    EXPECT_EQ(screen_row_text(1), padded(""));
}

TEST_F(TextTest, LocalModeSendsNothingAndNeverTestsTheCarrier) {
    door.local_mode = true;
    // With the carrier off, a single carrier test would end the program before reached_end is set.
    caller().carrier_on = false;
    caller().carrier_queries = 0;
    reached_end = false;
    EXPECT_EQ(rt::run_program([] {
                  door_write("one");
                  door_write_line("two");
                  door_write("");
                  door_clear_eol();
                  door_goto(5, 7);
                  door_set_fg(14);
                  door_write("x");
                  door_clear_screen();
                  door_write("three");
                  reached_end = true;
              }),
              0);
    EXPECT_TRUE(reached_end);
    EXPECT_EQ(caller().written, "");
    EXPECT_EQ(caller().carrier_queries, 0);
    EXPECT_EQ(screen_text(1, 1, 6), "three ");
    // Colour 14 was set before door_clear_screen and still applies to the text written after it.
    EXPECT_EQ(screen_attr(1, 1), 0x0E);
}

TEST_F(TextTest, LocalScreenOffMovesTheCursorOnly) {
    door.local_screen_off = true;
    rt::goto_xy(10, 3);
    rt::set_text_attr(0x1F);
    door_write("abcde");
    EXPECT_EQ(caller().written, "abcde");
    EXPECT_EQ(rt::where_x(), 15);
    EXPECT_EQ(rt::where_y(), 3);
    EXPECT_EQ(screen_row_text(3), padded(""));
    EXPECT_EQ(rt::text_attr(), 0x1F);

    // Control bytes count as columns too.
    door_write("\x1b[2J\r");
    // ESC, [, 2, J and CR are five bytes, which take the cursor from column 15 to 20; the CR does
    // not send it back to column 1.
    EXPECT_EQ(rt::where_x(), 20);
    EXPECT_EQ(rt::where_y(), 3);
}

TEST_F(TextTest, LocalScreenOffMovePastColumn80IsIgnored) {
    door.local_screen_off = true;
    // Five characters from column 76 would lead to 81, so the whole move is dropped, not clipped
    // at 80. Four lead exactly to 80, which is allowed.
    rt::goto_xy(76, 4);
    door_write("abcde");
    EXPECT_EQ(rt::where_x(), 76);
    door_write("abcd");
    EXPECT_EQ(rt::where_x(), 80);
    EXPECT_EQ(rt::where_y(), 4);
}

TEST_F(TextTest, LocalScreenOffLineBreakAfterTheMove) {
    door.local_screen_off = true;
    rt::goto_xy(3, 5);
    door_write_line("abc");
    EXPECT_EQ(caller().written, "abc\r\n");
    EXPECT_EQ(rt::where_x(), 1);
    EXPECT_EQ(rt::where_y(), 6);
    EXPECT_EQ(screen_row_text(5), padded(""));
}

TEST_F(TextTest, EscapeSequencesAreSentUnchangedAndDrawnLiterally) {
    door_write("\x1b[1;31mX");
    EXPECT_EQ(caller().written, "\x1b[1;31mX");
    EXPECT_EQ(screen_text(1, 1, 8), "\x1b[1;31mX");
    // The sequence fills seven cells, which puts the X in column 8, and its colour codes have no
    // effect on the attribute.
    EXPECT_EQ(screen_attr(8, 1), 0x07);
}

TEST_F(TextTest, AnsiLocalHandsTheTextToTheInterpreter) {
    door.ansi_local = true;
    door_write("\x1b[1;31mX");
    door_write_line("Y");
    EXPECT_EQ(caller().written, "\x1b[1;31mXY\r\n");
    EXPECT_EQ(screen_text(1, 1, 3), "XY ");
    EXPECT_EQ(rt::where_y(), 2);
}

TEST_F(TextTest, ClearEolOnBothSides) {
    rt::console_write("0123456789");
    rt::goto_xy(4, 1);
    door_clear_eol();
    EXPECT_EQ(caller().written, "\x1b[K");
    EXPECT_EQ(screen_row_text(1), padded("012"));
    EXPECT_EQ(rt::where_x(), 4);

    // The local side is cleared even with the local screen off.
    door.local_screen_off = true;
    // The cursor is still in column 4, so the row reads 012abcdef until the clear from column 2
    // leaves only the 0.
    rt::console_write("abcdef");
    rt::goto_xy(2, 1);
    door_clear_eol();
    EXPECT_EQ(screen_row_text(1), padded("0"));
}

TEST_F(TextTest, GotoMovesBothCursors) {
    door_goto(10, 5);
    EXPECT_EQ(caller().written, "\x1b[5;10f");
    EXPECT_EQ(rt::where_x(), 10);
    EXPECT_EQ(rt::where_y(), 5);
}

TEST_F(TextTest, GotoRow25MovesOnlyTheRemoteCursor) {
    // The start differs from the target in column and row, so a local move clamped to the last row
    // would be noticed too.
    rt::goto_xy(7, 3);
    door_goto(1, 25);
    EXPECT_EQ(caller().written, "\x1b[25;1f");
    EXPECT_EQ(rt::where_x(), 7);
    EXPECT_EQ(rt::where_y(), 3);
}

TEST_F(TextTest, ClearScreenClearsAndHomes) {
    rt::console_write("junk\r\nmore junk");
    door_clear_screen();
    EXPECT_EQ(caller().written, "\x1b[2J");
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(screen_row_text(row), padded("")) << "row " << row;
    EXPECT_EQ(rt::where_x(), 1);
    EXPECT_EQ(rt::where_y(), 1);
    EXPECT_EQ(rt::text_attr(), 0x07);
}

struct NoticeCase {
    const char* title;
    // Counted from 1: half of the columns the title leaves free, rounded down. 28 characters leave
    // 52, giving 26; 3 leave 77, giving 38; 9 leave 71, giving 35.
    int title_column;
};

TEST_F(TextTest, ClearScreenWithLocalScreenOffDrawsTheNotice) {
    const NoticeCase cases[] = {{"Another Morvik 7.0 Door Game", 26}, {"Abc", 38}, {"Odd title", 35}};
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.title);
        door.program_title = c.title;
        door.local_screen_off = true;
        caller().written.clear();
        rt::set_text_attr(0x07);
        rt::console_write("junk");
        door_clear_screen();
        EXPECT_EQ(caller().written, "\x1b[2J");
        const std::string title = c.title;
        std::string row10(80, ' ');
        row10.replace(static_cast<size_t>(c.title_column - 1), title.size(), title);
        std::string row12(80, ' ');
        row12.replace(25, 29, "Local screen mode turned off.");
        for (int row = 1; row <= 24; ++row) {
            const std::string expected = row == 10 ? row10 : row == 12 ? row12 : padded("");
            EXPECT_EQ(screen_row_text(row), expected) << "row " << row;
            // 0x17 is foreground 7 on background 1. Column 1 lies left of both texts, so this
            // shows that the clear itself used these colours.
            EXPECT_EQ(screen_attr(1, row), 0x17) << "row " << row;
        }
        EXPECT_EQ(screen_attr(c.title_column, 10), 0x17);
        EXPECT_EQ(screen_attr(26, 12), 0x17);
        EXPECT_EQ(rt::where_x(), 1);
        EXPECT_EQ(rt::where_y(), 1);
        EXPECT_EQ(door.local_fg, 7);
        EXPECT_EQ(door.local_bg, 1);
    }
}

TEST_F(TextTest, LocalWriteBypassesFlagsAndThePort) {
    door.local_screen_off = true;
    door.ansi_local = true;
    caller().carrier_queries = 0;
    local_write("\x1b[2J");
    local_write_line("!");
    // Cut to 255 as well: from row 2 that makes three full rows of 80 and 15 characters in row 5,
    // with the cursor after them in column 16.
    local_write(std::string(300, 'z'));
    EXPECT_EQ(caller().written, "");
    EXPECT_EQ(caller().carrier_queries, 0);
    EXPECT_EQ(screen_text(1, 1, 6), "\x1b[2J! ");
    EXPECT_EQ(screen_row_text(2), std::string(80, 'z'));
    EXPECT_EQ(screen_row_text(5), padded(std::string(15, 'z')));
    EXPECT_EQ(rt::where_y(), 5);
    EXPECT_EQ(rt::where_x(), 16);
}

}  // namespace
