/*
 * Checks how ansi_write splits a byte stream into drawn text, control actions and escape
 * sequences. Bytes after ESC are gathered in door.esc_buffer while door.esc_pending is set, until
 * a terminator runs them or something abandons them. That state outlives a single call, so a
 * sequence may be split over several writes, and the fixture has to reset it before each test.
 * Most checks read the colour of a letter drawn afterwards, which shows whether the sequence took
 * effect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/local_ansi.h"
#include "runtime/console.h"
#include "tests/support/test_machine.h"

namespace {

class AnsiStream : public ::testing::Test {
protected:
    void SetUp() override {
        test::start_test_machine();
        door_state_reset();
        rt::console_start();
        rt::window(1, 1, 80, 24);
    }
};

const std::string blank(80, ' ');

TEST_F(AnsiStream, PlainTextIsDrawnAsOnThePlainConsole) {
    // The backspace lets D overwrite C, and the bell is counted but takes no cell, so E and F
    // stand side by side and the cursor ends in column 3.
    ansi_write("ABC\bD\r\nE\aF");
    EXPECT_EQ(test::screen_row_text(1), "ABD" + std::string(77, ' '));
    EXPECT_EQ(test::screen_row_text(2), "EF" + std::string(78, ' '));
    EXPECT_EQ(test::machine().console.beeps, 1);
    EXPECT_EQ(rt::where_x(), 3);
    EXPECT_EQ(rt::where_y(), 2);
}

TEST_F(AnsiStream, EscapeNotFollowedByBracketShowsItsGlyphAndDropsTheNextByte) {
    ansi_write("\x1b[1;5;31mAB\x1bxCD\x1b[32mE");
    EXPECT_EQ(test::screen_text(1, 1, 6),
              "AB\x1b"
              "CDE");
    // The glyph is still drawn in blinking bright red (0x80 + 0x08 + 0x04). Only what follows
    // loses bold and blink, so E is plain green, 0x02, instead of 0x8A.
    EXPECT_EQ(test::screen_attr(3, 1), 0x8C);
    EXPECT_FALSE(door.esc_pending);
    EXPECT_TRUE(door.esc_buffer.empty());
    // the abandoned sequence took bold and blink with it
    EXPECT_FALSE(door.sgr_bold);
    EXPECT_FALSE(door.sgr_blink);
    EXPECT_EQ(test::screen_attr(6, 1), 0x02);
}

TEST_F(AnsiStream, EscapeAfterEscapeStartsOver) {
    // The second ESC shows no glyph, unlike another byte in that place; the bracket after it opens
    // the sequence as usual.
    ansi_write("\x1b\x1b[31mA");
    EXPECT_EQ(test::screen_row_text(1), "A" + std::string(79, ' '));
    EXPECT_EQ(test::screen_attr(1, 1), 0x04);
}

TEST_F(AnsiStream, EscapeInsideASequenceKeepsWhatWasCollected) {
    // "[1;" stays, so the sequence run is "[1;[33m": bold first, then yellow
    ansi_write("\x1b[1;\x1b[33mA");
    EXPECT_EQ(test::screen_row_text(1), "A" + std::string(79, ' '));
    EXPECT_EQ(test::screen_attr(1, 1), 0x0E);
}

TEST_F(AnsiStream, FormFeedActsAtOnceInsideASequence) {
    rt::goto_xy(1, 4);
    rt::console_write("old");
    rt::goto_xy(30, 9);
    // The form feed clears the screen and homes the cursor but is not collected, so what runs is
    // "[1;33m" and X appears at the top left in yellow.
    ansi_write("\x1b[1\x0c;33mX");
    EXPECT_EQ(test::screen_row_text(1), "X" + std::string(79, ' '));
    EXPECT_EQ(test::screen_row_text(4), blank);
    EXPECT_EQ(test::screen_attr(1, 1), 0x0E);
}

TEST_F(AnsiStream, FormFeedOutsideASequence) {
    ansi_write(
        "abc\x0c"
        "d");
    EXPECT_EQ(test::screen_row_text(1), "d" + std::string(79, ' '));
    EXPECT_EQ(rt::where_x(), 2);
}

TEST_F(AnsiStream, TabInsideASequenceActsAtOnceAndIsNotCollected) {
    // The tab fills columns 1 to 7 in the old colour and the cursor waits in column 8. The
    // collected bytes join to "[31m", so X is red.
    ansi_write("\x1b[3\t1mX");
    EXPECT_EQ(test::screen_row_text(1), std::string(7, ' ') + "X" + std::string(72, ' '));
    EXPECT_EQ(test::screen_attr(1, 1), 0x07);
    EXPECT_EQ(test::screen_attr(8, 1), 0x04);
}

TEST_F(AnsiStream, TabRightAfterEscapeKeepsTheSequenceOpen) {
    ansi_write("\x1b\t[32mX");
    EXPECT_EQ(test::screen_char(8, 1), 'X');
    EXPECT_EQ(test::screen_attr(8, 1), 0x02);
}

struct TabCase {
    int col, row;
    int to_col, to_row;
};

TEST_F(AnsiStream, TabWritesSpacesToTheNextMultipleOfEight) {
    // A tab on a multiple of eight goes on to the next one: 8 leads to 16. From column 80 the
    // target would be 88, which is column 8 of the next row.
    const std::vector<TabCase> cases = {
        {1, 2, 8, 2}, {7, 2, 8, 2}, {8, 2, 16, 2}, {9, 2, 16, 2}, {72, 2, 80, 2}, {79, 2, 80, 2}, {80, 2, 8, 3},
    };
    for (const TabCase& c : cases) {
        rt::set_text_attr(0x07);
        rt::goto_xy(1, c.row);
        // Both rows are filled with marks first, so that every blank the tab writes shows up, on
        // the next row as well.
        rt::console_write(std::string(80, '#'));
        rt::goto_xy(1, c.row + 1);
        rt::console_write(std::string(80, '#'));
        rt::goto_xy(c.col, c.row);
        rt::set_text_attr(0x30);
        ansi_write("\t");
        EXPECT_EQ(rt::where_x(), c.to_col) << c.col;
        EXPECT_EQ(rt::where_y(), c.to_row) << c.col;
        std::string row(80, '#'), next(80, '#');
        if (c.to_row == c.row) {
            // Blanks cover the start column up to the one before the target; the target cell keeps
            // its mark. Column 1 is index 0.
            for (int col = c.col; col < c.to_col; ++col) row[static_cast<size_t>(col - 1)] = ' ';
        } else {
            row[79] = ' ';
            next.replace(0, 7, 7, ' ');
        }
        EXPECT_EQ(test::screen_row_text(c.row), row) << c.col;
        EXPECT_EQ(test::screen_row_text(c.row + 1), next) << c.col;
        EXPECT_EQ(test::screen_attr(c.col, c.row), 0x30) << c.col;
    }
}

TEST_F(AnsiStream, SequenceSplitOverTwoWrites) {
    ansi_write("A\x1b[1;3");
    EXPECT_TRUE(door.esc_pending);
    EXPECT_EQ(door.esc_buffer.view(), "[1;3");
    ansi_write("3mB\x1b");
    EXPECT_EQ(test::screen_attr(2, 1), 0x0E);
    // An ESC as the last byte is remembered across calls, so the bracket that opens the next write
    // still continues it.
    EXPECT_TRUE(door.esc_just_seen);
    ansi_write("[44mC\x1b");
    ansi_write("xD");
    EXPECT_EQ(test::screen_text(1, 1, 5),
              "ABC\x1b"
              "D");
    EXPECT_EQ(test::screen_attr(3, 1), 0x1E);
}

TEST_F(AnsiStream, LongSequenceKeepsItsFirst255Bytes) {
    const std::string body = "[" + std::string(250, ';') + "31;42;5";  // 258 bytes
    ansi_write("\x1b" + body);
    EXPECT_TRUE(door.esc_pending);
    // The bracket, the 250 semicolons and "31;4" make up the 255 bytes kept; "2;5" is dropped.
    EXPECT_EQ(door.esc_buffer.view(), body.substr(0, 255));
    // cut before its terminator, the sequence has nothing left to carry out
    ansi_write(std::string(40, '5') + "mX\x1b[32mY");
    EXPECT_FALSE(door.esc_pending);
    EXPECT_TRUE(door.esc_buffer.empty());
    EXPECT_EQ(test::screen_row_text(1), "XY" + std::string(78, ' '));
    EXPECT_EQ(test::screen_attr(1, 1), 0x07);
    EXPECT_EQ(test::screen_attr(2, 1), 0x02);
}

TEST_F(AnsiStream, SequenceOf255BytesStillEndsAtItsTerminator) {
    // The bracket, 249 semicolons and "31;4m" are exactly 255 bytes, so the terminator is the last
    // byte that still fits.
    ansi_write("\x1b[" + std::string(249, ';') + "31;4m" + "X");  // ESC and 255 bytes
    EXPECT_EQ(test::screen_row_text(1), "X" + std::string(79, ' '));
    EXPECT_EQ(test::screen_attr(1, 1), 0x04);
}

TEST_F(AnsiStream, CarriageReturnAbandonsTheSequence) {
    rt::goto_xy(5, 3);
    // The carriage return is used up in ending the sequence and does not move the cursor: A is
    // drawn in column 5, not column 1.
    ansi_write("\x1b[31\rAB");
    EXPECT_FALSE(door.esc_pending);
    EXPECT_TRUE(door.esc_buffer.empty());
    EXPECT_EQ(test::screen_text(1, 3, 7), "    AB ");
    EXPECT_EQ(test::screen_attr(5, 3), 0x07);
}

TEST_F(AnsiStream, OtherControlBytesAreCollected) {
    // Line feed, bell and backspace do not act here, so there is no beep and no movement, and the
    // 31 behind them still sets red.
    ansi_write("\x1b[\n\a\b31mX");
    EXPECT_EQ(test::machine().console.beeps, 0);
    EXPECT_EQ(test::screen_row_text(1), "X" + std::string(79, ' '));
    EXPECT_EQ(test::screen_attr(1, 1), 0x04);
}

TEST_F(AnsiStream, NonTerminatorsStayInTheSequence) {
    ansi_write("\x1b[12;xyz");
    EXPECT_TRUE(door.esc_pending);
    EXPECT_EQ(door.esc_buffer.view(), "[12;xyz");
    EXPECT_EQ(test::screen_row_text(1), blank);
}

TEST_F(AnsiStream, Terminator14IsDrawnLiterallyWithALineBreak) {
    rt::goto_xy(3, 2);
    // The collected text is drawn together with the byte that ended it, starting at column 3; the
    // line break then puts Z in column 1 of row 3.
    ansi_write("\x1b[12\x0eZ");
    EXPECT_EQ(test::screen_text(1, 2, 8), "  [12\x0e  ");
    EXPECT_EQ(test::screen_char(1, 3), 'Z');
    EXPECT_FALSE(door.esc_pending);
    EXPECT_TRUE(door.esc_buffer.empty());
}

TEST_F(AnsiStream, ResetDropsTheOpenSequenceAndTheFlags) {
    ansi_write("\x1b[34m\x1b[7;9H\x1b[s\x1b[1;5m\x1b[12");
    ansi_reset();
    EXPECT_FALSE(door.esc_pending);
    EXPECT_TRUE(door.esc_buffer.empty());
    EXPECT_FALSE(door.sgr_bold);
    EXPECT_FALSE(door.sgr_blink);
    // The reset keeps the last foreground and the saved cursor. The 4 is the colour digit of code
    // 34, not the console's number for blue, which is 1.
    EXPECT_EQ(door.sgr_last_fg, 4);
    EXPECT_EQ(door.saved_col, 9);
    EXPECT_EQ(door.saved_row, 7);
    // With no sequence open any more, the m is plain text, and the green that follows carries no
    // bold or blink.
    ansi_write("m\x1b[32mA");
    EXPECT_EQ(test::screen_text(9, 7, 2), "mA");
    EXPECT_EQ(test::screen_attr(10, 7), 0x02);
}

}  // namespace
