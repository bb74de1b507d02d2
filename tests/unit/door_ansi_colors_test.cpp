#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/local_ansi.h"
#include "runtime/console.h"
#include "tests/support/case_names.h"
#include "tests/support/test_machine.h"

namespace {

class AnsiColors : public ::testing::Test {
protected:
    void SetUp() override {
        test::start_test_machine();
        door_state_reset();
        rt::console_start();
        rt::window(1, 1, 80, 24);
    }

    // The attribute a character drawn after the text gets, checked on the screen itself.
    static uint8_t drawn_attr(const std::string& text) {
        ansi_write(text + "X");
        const int col = rt::where_x() - 1, row = rt::where_y();
        EXPECT_EQ(test::screen_char(col, row), 'X') << text;
        return test::screen_attr(col, row);
    }
};

struct ColorCase {
    const char* text;
    uint8_t attr;  // blink bit 7, background bits 4-6, foreground bits 0-3
};

// What the door sends for its colour calls, and how the caller's terminal shows it.
const ColorCase door_sequences[] = {
    {"\x1b[1;33m", 0x0E},
    {"\x1b[1;33m\x1b[0m", 0x07},
    {"\x1b[1;33;44m\x1b[0;36;44m", 0x13},
    {"\x1b[5;37m\x1b[1;37m", 0x8F},
    {"\x1b[1;37;44m", 0x1F},
    {"\x1b[1;33;44m\x1b[0;36m", 0x03},
    {"\x1b[44m\x1b[1;36;40m", 0x0B},
    {"\x1b[41m", 0x47},
    {"\x1b[41m\x1b[0m", 0x07},
    {"\x1b[5;31m", 0x84},
    {"\x1b[0;1;37;44m", 0x1F},
    {"\x1b[0;5;32;43m", 0xE2},
    {"\x1b[1;5;34m", 0x89},
    {"\x1b[1;5;34;46m\x1b[0;1;35m", 0x0D},
    {"\x1b[1;32m\x1b[45m", 0x5A},
    {"\x1b[5;36m\x1b[42m", 0xA3},
    {"\x1b[1;5;30m\x1b[47m", 0xF8},
    {"\x1b[31m\x1b[0;30;47m", 0x70},
};

class DoorSequences : public AnsiColors, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(DoorSequences, ShowAsOnTheRemote) {
    const ColorCase& c = GetParam();
    EXPECT_EQ(drawn_attr(c.text), c.attr) << c.text;
    EXPECT_EQ(rt::text_attr(), c.attr) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Sequences, DoorSequences, ::testing::ValuesIn(door_sequences),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.text); });

const ColorCase parameter_order_quirks[] = {
    // the colour is applied before bold is seen, and not again afterwards
    {"\x1b[33;1m", 0x06},
    // ... but bold now holds, so a colourless sequence brightens the last colour
    {"\x1b[33;1m\x1b[m", 0x0E},
    // no parameter at all: bright form of the last colour, background left alone
    {"\x1b[44m\x1b[m", 0x18},
    {"\x1b[32;44m\x1b[m", 0x1A},
    {"\x1b[31m\x1b[1m", 0x0C},
    {"\x1b[31m\x1b[99m", 0x0C},
    {"\x1b[32m\x1b[J", 0x0A},
    // bold and blink carry over to later sequences until a 0
    {"\x1b[1m\x1b[32m", 0x0A},
    {"\x1b[5m\x1b[32m", 0x82},
    {"\x1b[1;5m\x1b[44m\x1b[32m", 0x9A},
    {"\x1b[1m\x1b[0m\x1b[32m", 0x02},
    {"\x1b[1;5m\x1b[0;32m", 0x02},
    {"\x1b[1;33m\x1b[41m", 0x4E},
    {"\x1b[5;33m\x1b[m", 0x86},
    // a reset with part of the colour restated
    {"\x1b[1;31;42m\x1b[0;44m", 0x17},
    {"\x1b[31m\x1b[0;1m", 0x0F},
    {"\x1b[31m\x1b[0;5m", 0x87},
    {"\x1b[31m\x1b[0;1;5m", 0x8F},
    {"\x1b[42m\x1b[0;33m", 0x06},
    // two digits at most: "3344" is 33 then 44
    {"\x1b[3344m", 0x16},
    {"\x1b[333m", 0x06},
    // values outside the list do nothing
    {"\x1b[36m\x1b[38;48;3;4m", 0x0B},
};

class ParameterOrder : public AnsiColors, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ParameterOrder, Quirks) {
    const ColorCase& c = GetParam();
    EXPECT_EQ(drawn_attr(c.text), c.attr) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Sequences, ParameterOrder, ::testing::ValuesIn(parameter_order_quirks),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.text); });

TEST_F(AnsiColors, LastForegroundDigitIsKept) {
    ansi_write("\x1b[35;41m");
    EXPECT_EQ(door.sgr_last_fg, 5);
    ansi_write("\x1b[44m");
    EXPECT_EQ(door.sgr_last_fg, 5);
    ansi_write("\x1b[0;42m");
    EXPECT_EQ(door.sgr_last_fg, 7);
    ansi_write("\x1b[31m\x1b[0m");
    EXPECT_EQ(door.sgr_last_fg, 7);
    EXPECT_EQ(rt::text_attr(), 0x07);
}

const ColorCase clear_parameters[] = {
    {"\x1b[2J", 0x1E},
    {"\x1b[2m", 0x1E},
    {"\x1b[0;2J", 0x07},
};

class ClearParameter : public AnsiColors, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ClearParameter, ClearsTheWindowAndHomes) {
    const ColorCase& c = GetParam();
    ansi_write("\x1b[1;33;44m");
    rt::goto_xy(1, 3);
    rt::console_write("old text");
    rt::goto_xy(20, 10);
    ansi_write(c.text);
    EXPECT_EQ(rt::where_x(), 1) << c.text;
    EXPECT_EQ(rt::where_y(), 1) << c.text;
    EXPECT_EQ(test::screen_row_text(3), std::string(80, ' ')) << c.text;
    EXPECT_EQ(test::screen_attr(1, 3), 0x1E) << c.text;
    EXPECT_EQ(rt::text_attr(), c.attr) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Sequences, ClearParameter, ::testing::ValuesIn(clear_parameters),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.text); });

TEST_F(AnsiColors, SetsTheAttributeWhateverTheDoorColorSettings) {
    door.local_color = false;
    door.local_fg = 11;
    door.local_bg = 5;
    door.cur_fg = 13;
    door.cur_bg = 6;
    ansi_write("\x1b[1;31;42m");
    EXPECT_EQ(rt::text_attr(), 0x2C);
    EXPECT_EQ(door.local_fg, 11);
    EXPECT_EQ(door.local_bg, 5);
    EXPECT_EQ(door.cur_fg, 13);
    EXPECT_EQ(door.cur_bg, 6);
}

// The door's colour calls, encoded as its output sends them to the caller.
constexpr std::array<int, 8> ansi_digit{0, 4, 2, 6, 1, 5, 3, 7};
const std::array<std::array<std::string, 4>, 4> class_prefix{{
    // previous: plain, bright, blinking, bright blinking
    {"", "0;", "0;", "0;"},      // new plain
    {"1;", "", "0;1;", "0;1;"},  // new bright
    {"5;", "0;5;", "", "0;5;"},  // new blinking
    {"1;5;", "5;", "1;", ""},    // new bright blinking
}};

std::string fg_code(int c) { return std::to_string(30 + ansi_digit[c % 8]); }
std::string bg_code(int b) { return std::to_string(40 + ansi_digit[b]); }

struct Remote {
    int fg = 7, bg = 0;

    std::string set_fg(int c) {
        if (c == fg) return "";
        const std::string& prefix = class_prefix[c / 8][fg / 8];
        const bool reset = prefix.starts_with("0;");
        std::string sent = "\x1b[0m";
        if (c != 7 || bg != 0) sent = "\x1b[" + prefix + fg_code(c) + (reset && bg ? ";" + bg_code(bg) : "") + "m";
        fg = c;
        return sent;
    }
    std::string set_bg(int b) {
        if (b == bg) return "";
        bg = b;
        return fg == 7 && b == 0 ? "\x1b[0m" : "\x1b[" + bg_code(b) + "m";
    }
    std::string set_colors(int f, int b) {
        if (f == fg && b == bg) return "";
        if (f == fg) return set_bg(b);
        if (b == bg) return set_fg(f);
        const std::string& prefix = class_prefix[f / 8][fg / 8];
        const bool reset = prefix.starts_with("0;");
        std::string sent = "\x1b[0m";
        if (f != 7 || b != 0) sent = "\x1b[" + prefix + fg_code(f) + (reset && b == 0 ? "" : ";" + bg_code(b)) + "m";
        fg = f;
        bg = b;
        return sent;
    }
};

uint8_t attribute_of(int fg, int bg) { return static_cast<uint8_t>((fg & 15) | (bg << 4) | (fg >= 16 ? 0x80 : 0)); }

// Every change between any two colour pairs, from any pair reached from the start colours.
TEST_F(AnsiColors, EveryColorChangeTheDoorSendsRendersItsColor) {
    for (int f0 = 0; f0 < 32; ++f0)
        for (int b0 = 0; b0 < 8; ++b0)
            for (int f = 0; f < 32; ++f)
                for (int b = 0; b < 8; ++b) {
                    door_state_reset();
                    rt::set_text_attr(0x07);
                    Remote remote;
                    const std::string first = remote.set_colors(f0, b0);
                    ansi_write(first);
                    ASSERT_EQ(rt::text_attr(), attribute_of(f0, b0)) << "7/0 to " << f0 << "/" << b0;
                    const std::string second = remote.set_colors(f, b);
                    ansi_write(second);
                    ASSERT_EQ(rt::text_attr(), attribute_of(f, b))
                        << f0 << "/" << b0 << " to " << f << "/" << b << " sent " << second.substr(1);
                }
}

}  // namespace
