/*
 * Runs a table of PC text attributes through cell_style and compares every field of the result.
 * The attribute byte holds the foreground in bits 0-3, the background in bits 4-6 and blink in bit
 * 7, and the outcome also depends on how many foreground colours the terminal has and whether the
 * adapter is monochrome. The function takes all it needs as arguments, so curses supplies only the
 * colour names and is never started.
 */
#include <gtest/gtest.h>

#include <curses.h>

#include "posix/codecs/cell_style.h"

namespace {

struct StyleCase {
    int attribute;
    // With 16 a bright foreground becomes colour 8-15; with 8 it keeps its base colour and sets
    // bold instead. 0x1E, bright yellow on blue, gives COLOR_YELLOW + 8 in the first case and bold
    // COLOR_YELLOW in the second.
    int foregrounds;
    // Colours collapse to white on black, or black on white when the background bits are 7 and the
    // low foreground bits 0. A low foreground of 1 means underline, so 0x89 is blink, bright and
    // underline together.
    bool monochrome;
    short fg, bg;
    // Hidden compares all four foreground bits with the background: 0x77 is hidden, while 0x7F and
    // 0x08 are not, even where 8 colours leave both halves the same. A hidden cell still gets a
    // visible pair, white on its background, or black if that is white.
    bool bold, blink, underline, hidden;
};

TEST(CellStyle, Table) {
    const StyleCase cases[] = {
        // PC colour order onto curses order.
        {0x07, 16, false, COLOR_WHITE, COLOR_BLACK, false, false, false, false},
        {0x01, 16, false, COLOR_BLUE, COLOR_BLACK, false, false, false, false},
        {0x02, 16, false, COLOR_GREEN, COLOR_BLACK, false, false, false, false},
        {0x03, 16, false, COLOR_CYAN, COLOR_BLACK, false, false, false, false},
        {0x04, 16, false, COLOR_RED, COLOR_BLACK, false, false, false, false},
        {0x05, 16, false, COLOR_MAGENTA, COLOR_BLACK, false, false, false, false},
        {0x06, 16, false, COLOR_YELLOW, COLOR_BLACK, false, false, false, false},
        {0x10, 16, false, COLOR_BLACK, COLOR_BLUE, false, false, false, false},
        {0x47, 16, false, COLOR_WHITE, COLOR_RED, false, false, false, false},
        {0x60, 16, false, COLOR_BLACK, COLOR_YELLOW, false, false, false, false},
        {0x30, 16, false, COLOR_BLACK, COLOR_CYAN, false, false, false, false},
        // Bright foregrounds: colours 8-15, or bold on an 8-colour terminal.
        {0x1E, 16, false, COLOR_YELLOW + 8, COLOR_BLUE, false, false, false, false},
        {0x1E, 8, false, COLOR_YELLOW, COLOR_BLUE, true, false, false, false},
        {0x0C, 16, false, COLOR_RED + 8, COLOR_BLACK, false, false, false, false},
        {0x09, 8, false, COLOR_BLUE, COLOR_BLACK, true, false, false, false},
        {0x08, 16, false, COLOR_BLACK + 8, COLOR_BLACK, false, false, false, false},
        {0x08, 8, false, COLOR_BLACK, COLOR_BLACK, true, false, false, false},
        {0x7F, 16, false, COLOR_WHITE + 8, COLOR_WHITE, false, false, false, false},
        // Blink is bit 7; the background has three bits.
        {0x87, 16, false, COLOR_WHITE, COLOR_BLACK, false, true, false, false},
        {0xCE, 16, false, COLOR_YELLOW + 8, COLOR_RED, false, true, false, false},
        {0xF0, 8, false, COLOR_BLACK, COLOR_WHITE, false, true, false, false},
        // Foreground equal to background: nothing to see; the foreground is moved off it.
        {0x00, 16, false, COLOR_WHITE, COLOR_BLACK, false, false, false, true},
        {0x77, 16, false, COLOR_BLACK, COLOR_WHITE, false, false, false, true},
        {0x44, 8, false, COLOR_WHITE, COLOR_RED, false, false, false, true},
        // A monochrome adapter.
        {0x07, 16, true, COLOR_WHITE, COLOR_BLACK, false, false, false, false},
        {0x0F, 16, true, COLOR_WHITE + 8, COLOR_BLACK, false, false, false, false},
        {0x0F, 8, true, COLOR_WHITE, COLOR_BLACK, true, false, false, false},
        {0x70, 16, true, COLOR_BLACK, COLOR_WHITE, false, false, false, false},
        {0xF8, 8, true, COLOR_BLACK, COLOR_WHITE, true, true, false, false},
        {0x01, 16, true, COLOR_WHITE, COLOR_BLACK, false, false, true, false},
        {0x89, 8, true, COLOR_WHITE, COLOR_BLACK, true, true, true, false},
        {0x00, 16, true, COLOR_WHITE, COLOR_BLACK, false, false, false, true},
        {0x1E, 16, true, COLOR_WHITE + 8, COLOR_BLACK, false, false, false, false},
    };
    for (const StyleCase& c : cases) {
        const posix::CellStyle s = posix::cell_style(static_cast<uint8_t>(c.attribute), c.foregrounds, c.monochrome);
        // Names the row in a failure message; the attribute is an int, so it prints as a decimal
        // number and 0x1E shows as 30.
        const std::string what = ::testing::PrintToString(c.attribute) + " with " + std::to_string(c.foregrounds) +
                                 (c.monochrome ? " mono" : "");
        EXPECT_EQ(s.foreground, c.fg) << what;
        EXPECT_EQ(s.background, c.bg) << what;
        EXPECT_EQ(s.bold, c.bold) << what;
        EXPECT_EQ(s.blink, c.blink) << what;
        EXPECT_EQ(s.underline, c.underline) << what;
        EXPECT_EQ(s.hidden, c.hidden) << what;
    }
}

}  // namespace
