#include <gtest/gtest.h>

#include <string>

#include "posix/codecs/screen_fit.h"

// Where the rows and columns of the 80 x 25 screen land on a terminal of another size: a
// smaller one keeps the status row (row 25) on its bottom row and the top rows as far as
// they fit.

namespace {

struct RowCase {
    int terminal_rows;
    int screen_row;    // 1-based
    int terminal_row;  // 1-based; 0: left out
};

TEST(ScreenFit, RowsTable) {
    const RowCase cases[] = {
        // 25 rows or more: every row where it is, the status row not moved down.
        {25, 1, 1},
        {25, 24, 24},
        {25, 25, 25},
        {50, 25, 25},
        {50, 1, 1},
        // One row short: the last row of the window is left out.
        {24, 1, 1},
        {24, 23, 23},
        {24, 24, 0},
        {24, 25, 24},
        // 20 rows: rows 1-19, then the status row.
        {20, 19, 19},
        {20, 20, 0},
        {20, 24, 0},
        {20, 25, 20},
        // Two rows: the first row and the status row; one row: the status row alone.
        {2, 1, 1},
        {2, 2, 0},
        {2, 25, 2},
        {1, 1, 0},
        {1, 25, 1},
        // Outside the screen, or a terminal of no rows: nowhere.
        {25, 0, 0},
        {25, 26, 0},
        {0, 25, 0},
    };
    for (const RowCase& c : cases) {
        const posix::ScreenFit fit{c.terminal_rows, 80};
        EXPECT_EQ(fit.terminal_row(c.screen_row - 1) + 1, c.terminal_row)
            << "row " << c.screen_row << " on " << c.terminal_rows << " rows";
    }
}

struct SizeCase {
    int rows, columns;
    bool whole;
    int columns_shown;
    std::string note;
};

TEST(ScreenFit, SizesTable) {
    const SizeCase cases[] = {
        {25, 80, true, 80, "terminal is 80x25; the sysop's screen needs 80x25"},
        {60, 200, true, 80, "terminal is 200x60; the sysop's screen needs 80x25"},
        {24, 80, false, 80, "terminal is 80x24; the sysop's screen needs 80x25"},
        {25, 79, false, 79, "terminal is 79x25; the sysop's screen needs 80x25"},
        {20, 60, false, 60, "terminal is 60x20; the sysop's screen needs 80x25"},
        {20, 132, false, 80, "terminal is 132x20; the sysop's screen needs 80x25"},
        {1, 1, false, 1, "terminal is 1x1; the sysop's screen needs 80x25"},
    };
    for (const SizeCase& c : cases) {
        const posix::ScreenFit fit{c.rows, c.columns};
        const std::string what = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        EXPECT_EQ(fit.whole(), c.whole) << what;
        EXPECT_EQ(fit.columns_shown(), c.columns_shown) << what;
        EXPECT_EQ(posix::size_note(fit), c.note) << what;
    }
}

}  // namespace
