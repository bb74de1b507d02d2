/*
 * Feeds cursor and erase sequences to ansi_write and checks where the console cursor ends up and
 * which cells change. The fixture gives each test a fresh machine, a reset door state and an 80 by
 * 24 window. The tests then place the cursor through the console calls or a sequence, send the
 * bytes under test and read back the position, the screen or the door state. The collected
 * sequence and the saved cursor live in the global door, so without the reset one test's leftovers
 * would reach the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/local_ansi.h"
#include "runtime/console.h"
#include "tests/support/test_machine.h"

namespace {

class AnsiCursor : public ::testing::Test {
protected:
    void SetUp() override {
        test::start_test_machine();
        door_state_reset();
        rt::console_start();
        rt::window(1, 1, 80, 24);
    }
};

// Columns come first in this table, but the sequences carry the row first: "[12;40H" ends at
// column 40, row 12.
struct MoveCase {
    int col, row;  // cursor before
    const char* sequence;
    int to_col, to_row;
};

TEST_F(AnsiCursor, MovesByTable) {
    // A relative move that would leave the window is dropped whole, not shortened: 3C from column
    // 77 reaches 80, but from 78 it would need 81, so the cursor stays. Counts use two digits at
    // most, so 100C moves ten columns, from 1 to 11.
    const std::vector<MoveCase> cases = {
        {1, 1, "\x1b[12;40H", 40, 12},
        {10, 10, "\x1b[5H", 1, 5},
        {10, 10, "\x1b[H", 1, 1},
        {10, 10, "\x1b[5;7f", 7, 5},
        {10, 10, "\x1b[f", 1, 1},
        {10, 10, "\x1b[;7H", 7, 1},
        {10, 10, "\x1b[5;H", 1, 5},
        {10, 10, "\x1b[12H", 1, 12},
        {10, 10, "\x1b[12;H", 1, 12},
        {10, 10, "\x1b[24;80H", 80, 24},
        {10, 10, "\x1b[3;4;5H", 4, 3},
        // a third row digit sits where the column is looked for
        {10, 10, "\x1b[123;5H", 1, 12},
        {10, 10, "\x1b[1;234H", 23, 1},
        // outside the window: no move
        {10, 10, "\x1b[25;1H", 10, 10},
        {10, 10, "\x1b[5;81H", 10, 10},
        {10, 10, "\x1b[0;5H", 10, 10},

        {10, 5, "\x1b[C", 11, 5},
        {10, 5, "\x1b[12C", 22, 5},
        {77, 5, "\x1b[3C", 80, 5},
        {78, 5, "\x1b[3C", 78, 5},
        {1, 5, "\x1b[100C", 11, 5},
        {10, 5, "\x1b[D", 9, 5},
        {4, 5, "\x1b[3D", 1, 5},
        {3, 5, "\x1b[3D", 3, 5},
        {5, 10, "\x1b[A", 5, 9},
        {5, 4, "\x1b[3A", 5, 1},
        {5, 3, "\x1b[3A", 5, 3},
        {5, 20, "\x1b[B", 5, 21},
        {5, 20, "\x1b[4B", 5, 24},
        {5, 20, "\x1b[5B", 5, 20},  // row 25 is allowed, but not in the window
        {5, 20, "\x1b[6B", 5, 20},
        {5, 5, "\x1b[10B", 5, 15},
    };
    for (const MoveCase& c : cases) {
        rt::goto_xy(c.col, c.row);
        ASSERT_EQ(rt::where_x(), c.col);
        ansi_write(c.sequence);
        // Adding 1 skips the ESC byte, so a failure message shows the readable rest of the
        // sequence.
        EXPECT_EQ(rt::where_x(), c.to_col) << c.sequence + 1 << " from " << c.col << "," << c.row;
        EXPECT_EQ(rt::where_y(), c.to_row) << c.sequence + 1 << " from " << c.col << "," << c.row;
        EXPECT_FALSE(door.esc_pending);
        EXPECT_TRUE(door.esc_buffer.empty());
    }
    EXPECT_EQ(test::screen_row_text(5), std::string(80, ' '));
}

TEST_F(AnsiCursor, DownStopsAtTheLastScreenRow) {
    rt::window(1, 1, 80, 25);
    rt::goto_xy(5, 20);
    // Row 26 is past the last row even in this taller window, so the move is ignored; five rows
    // down from 20 then just reaches 25.
    ansi_write("\x1b[6B");
    EXPECT_EQ(rt::where_y(), 20);
    ansi_write("\x1b[5B");
    EXPECT_EQ(rt::where_y(), 25);
    EXPECT_EQ(rt::where_x(), 5);
}

TEST_F(AnsiCursor, MovesDrawNothingAndKeepTheAttribute) {
    rt::set_text_attr(0x1E);
    // The cursor goes 3,3 to 5,3 to 5,4 to 4,4 to 4,3 (column, row), so the star lands in column 4
    // of row 3.
    ansi_write("\x1b[3;3H\x1b[2C\x1b[B\x1b[D\x1b[A*");
    EXPECT_EQ(test::screen_char(4, 3), '*');
    EXPECT_EQ(test::screen_attr(4, 3), 0x1E);
    EXPECT_EQ(test::screen_row_text(3), "   *" + std::string(76, ' '));
    EXPECT_EQ(test::screen_row_text(4), std::string(80, ' '));
}

TEST_F(AnsiCursor, RestoreBeforeAnySaveIsIgnored) {
    rt::goto_xy(30, 8);
    ansi_write("\x1b[u");
    EXPECT_EQ(rt::where_x(), 30);
    EXPECT_EQ(rt::where_y(), 8);
}

TEST_F(AnsiCursor, SaveAndRestore) {
    ansi_write("\x1b[7;12H\x1b[s");
    EXPECT_EQ(door.saved_col, 12);
    EXPECT_EQ(door.saved_row, 7);
    ansi_write("\x1b[20;60Habc\x1b[u");
    EXPECT_EQ(rt::where_x(), 12);
    EXPECT_EQ(rt::where_y(), 7);
    // Neither the earlier restore nor clearing the screen uses up the saved position, so it can be
    // restored again.
    ansi_write("\x1b[2J\x1b[u");
    EXPECT_EQ(rt::where_x(), 12);
    EXPECT_EQ(rt::where_y(), 7);
}

TEST_F(AnsiCursor, ClearToEndOfRow) {
    for (const char* sequence : {"\x1b[K", "\x1b[k", "\x1b[2K"}) {
        rt::set_text_attr(0x07);
        rt::goto_xy(1, 6);
        rt::console_write(std::string(80, 'X'));
        rt::set_text_attr(0x4F);
        rt::goto_xy(40, 6);
        ansi_write(sequence);
        // Even 2K clears only from the cursor on: the 39 cells left of column 40 survive, and the
        // 41 from there take the current attribute.
        EXPECT_EQ(test::screen_row_text(6), std::string(39, 'X') + std::string(41, ' ')) << sequence + 1;
        EXPECT_EQ(test::screen_attr(39, 6), 0x07);
        EXPECT_EQ(test::screen_attr(40, 6), 0x4F);
        EXPECT_EQ(test::screen_attr(80, 6), 0x4F);
        EXPECT_EQ(rt::where_x(), 40);
        EXPECT_EQ(rt::where_y(), 6);
        EXPECT_EQ(rt::text_attr(), 0x4F);
    }
}

}  // namespace
