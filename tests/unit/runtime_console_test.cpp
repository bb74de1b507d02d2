#include <gtest/gtest.h>

#include <functional>
#include <iterator>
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

// Every cell's character and attribute, and the cursor.
std::string screen_state() {
    std::string state;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            state += test::screen_char(col, row);
            state += static_cast<char>(test::screen_attr(col, row));
        }
    return state + std::to_string(rt::where_x()) + "," + std::to_string(rt::where_y());
}

struct Window {
    const char* what;
    int left, top, right, bottom;
};

const Window scroll_windows[] = {
    {"whole screen", 1, 1, 80, 25},
    {"whole width, rows 3-20", 1, 3, 80, 20},
    {"narrow", 11, 3, 30, 6},
    {"one row", 1, 10, 80, 10},
};

// Lines, wraps past the right edge, backspaces, returns and a bell, many screens' worth.
std::string long_text() {
    std::string text;
    for (int n = 0; n < 200; ++n) {
        text += "Removing player" + std::to_string(n) + "....\r\n";
        if (n % 7 == 0) text += std::string(95 + n % 30, static_cast<char>('a' + n % 26));
        if (n % 11 == 0) text += "xy\b\bZ\rW\n";
        if (n % 50 == 0) text += "\a";
    }
    return text;
}

void start_screen(const Window& w, bool direct) {
    test::start_test_machine();
    rt::console_start();
    rt::direct_video = direct;
    rt::set_text_attr(0x1E);
    for (int row = 1; row <= 25; ++row) {
        rt::goto_xy(1, row);
        rt::console_write(std::string(1, static_cast<char>('A' + row - 1)) + std::string(40, '.'));
    }
    rt::window(w.left, w.top, w.right, w.bottom);
    rt::set_text_attr(0x4E);
}

// The screen the video BIOS leaves, which scrolls the window for every line, is the
// reference: written into video memory at once, or held and drawn later, the same text
// leaves every cell and the cursor as it does.
TEST_F(ConsoleTest, ALongTextAtOnceOrHeldLeavesTheScreenAsTheBiosLineByLine) {
    const std::string text = long_text();
    for (const Window& w : scroll_windows) {
        SCOPED_TRACE(w.what);
        start_screen(w, false);
        for (size_t at = 0; at < text.size(); at += 13) rt::console_write(text.substr(at, 13));
        const std::string reference = screen_state();
        const int reference_beeps = test::machine().console.beeps;

        start_screen(w, true);
        rt::console_write(text);
        EXPECT_EQ(screen_state(), reference) << "written at once";

        start_screen(w, true);
        {
            const rt::HeldConsoleOutput held;
            for (size_t at = 0; at < text.size(); at += 13) rt::console_write(text.substr(at, 13));
        }
        EXPECT_EQ(screen_state(), reference) << "held";
        EXPECT_EQ(test::machine().console.beeps, reference_beeps);
    }
}

// Whatever else is asked of the console draws what is held first, in the attribute it was
// written in; so the text an I/O error writes follows the lines before it.
TEST_F(ConsoleTest, HeldTextIsDrawnBeforeAnythingElseOfTheConsole) {
    const std::function<void()> steps[] = {
        [] { rt::text_color(12); },      [] { rt::goto_xy(5, 5); },
        [] { rt::clear_eol(); },         [] { (void)rt::where_y(); },
        [] { (void)rt::key_pressed(); }, [] { rt::console_write_line("Runtime error 101: disk write error."); },
    };
    for (size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        start_screen(scroll_windows[0], true);
        rt::text_color(14);
        for (int n = 0; n < 30; ++n) rt::console_write("Removing p" + std::to_string(n) + "....\r\n");
        steps[k]();
        rt::console_write("after\r\n");
        const std::string reference = screen_state();

        start_screen(scroll_windows[0], true);
        rt::text_color(14);
        {
            const rt::HeldConsoleOutput held;
            for (int n = 0; n < 30; ++n) rt::console_write("Removing p" + std::to_string(n) + "....\r\n");
            steps[k]();
            rt::console_write("after\r\n");
        }
        EXPECT_EQ(screen_state(), reference);
    }
}

}  // namespace
