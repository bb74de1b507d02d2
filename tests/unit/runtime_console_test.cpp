/*
 * Writes through the runtime's console and compares the cells, attributes, cursor position and
 * beep count that this leaves on a test machine. The fixture starts the machine first and the
 * console on top of it. The scrolling test repeats both steps for each window, so no text, window
 * or attribute is carried over from the case before.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/console.h"
#include "tests/support/test_machine.h"

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::start_test_machine();
        rt::console_start();
    }
};

TEST_F(ConsoleTest, WritingPastTheBottomScrollsOnlyTheWindow) {
    const struct {
        const char* what;
        int left, top, right, bottom;
    } windows[] = {{"whole width", 1, 1, 80, 24}, {"narrow", 11, 3, 30, 6}, {"one row", 1, 10, 80, 10}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.what);
        test::start_test_machine();
        rt::console_start();
        rt::set_text_attr(0x1E);
        // Column 1 of rows 1 to 25 gets the letters A to Y, so a row that moved by mistake shows
        // by its letter.
        for (int row = 1; row <= 25; ++row) {
            rt::goto_xy(1, row);
            rt::console_write(std::string(1, static_cast<char>('A' + row - 1)));
        }
        rt::window(w.left, w.top, w.right, w.bottom);
        rt::set_text_attr(0x4F);
        const int height = w.bottom - w.top + 1;
        // The line break goes before each line but the first, so the last line causes no further
        // scroll. The window of rows 3 to 6 gets line0 to line5, scrolls twice and keeps line2 to
        // line5.
        for (int i = 0; i < height + 2; ++i) {
            if (i) rt::console_write("\r\n");
            rt::console_write("line" + std::to_string(i));
        }
        // The window's last rows hold the last lines written, in order; the new rows
        // scrolled in are blank in the current attribute.
        for (int k = 0; k < height; ++k) {
            const int row = w.top + k, line = 2 + k;
            const std::string expected = "line" + std::to_string(line);
            EXPECT_EQ(test::screen_text(w.left, row, expected.size()), expected) << "row " << row;
            EXPECT_EQ(test::screen_attr(w.left, row), 0x4F);
            EXPECT_EQ(test::screen_char(w.right, row), ' ');
            const bool scrolled_in = k >= height - 2;  // two lines more than the window holds
            // The right edge is never written to, so rows from before the scroll keep 0x07 there.
            // With one row, k = 0 is not below height - 2 = -1, so that row counts as scrolled in.
            EXPECT_EQ(test::screen_attr(w.right, row), scrolled_in ? 0x4F : 0x07)
                << "rows scrolled in are blank in the current attribute";
        }
        // Outside the window nothing moved.
        if (w.left > 1) {
            EXPECT_EQ(test::screen_char(1, w.top), static_cast<char>('A' + w.top - 1)) << "column 1 untouched";
        }
        EXPECT_EQ(test::screen_char(1, 25), 'Y') << "the row below the window untouched";
        EXPECT_EQ(test::screen_attr(1, 25), 0x1E);
        if (w.top > 1) {
            EXPECT_EQ(test::screen_char(1, w.top - 1), static_cast<char>('A' + w.top - 2)) << "the row above untouched";
        }
    }
}

TEST_F(ConsoleTest, ControlBytesActAsOnAPlainConsole) {
    rt::window(1, 1, 80, 24);
    // Backspace moves without erasing, so X replaces c; the carriage return lets Y replace a; the
    // line feed keeps the column, so Z lands in column 2 of row 2.
    rt::console_write("abc\bX\rY\nZ");
    EXPECT_EQ(test::screen_text(1, 1, 3), "YbX");
    EXPECT_EQ(test::screen_text(1, 2, 2), " Z");
    rt::goto_xy(80, 3);
    rt::console_write("!");
    EXPECT_EQ(rt::where_x(), 1) << "past column 80 the cursor wraps";
    EXPECT_EQ(rt::where_y(), 4);
    rt::console_write("\a");
    EXPECT_EQ(test::machine().console.beeps, 1);
}

}  // namespace
