/*
 * Checks how a terminal type name is chosen and judged before a screen is drawn on it. One table
 * of cases feeds the fallback from an unknown or unset name to the default, another the exact text
 * that explains why a type cannot be drawn on. Between them, a plain test proves that the default
 * itself is known, and another that such questions leave curses' global cur_term as it was. The
 * expected results rest on the terminal database of the machine that runs the tests.
 */
#include <gtest/gtest.h>

#include <curses.h>
#include <term.h>
#include <string>

#include "posix/console/terminal_type.h"
#include "tests/support/case_names.h"

namespace {

struct TypeCase {
    const char* wanted;  // null: TERM not set
    std::string chosen;
};

// gtest finds this by argument lookup when it prints a parameter; the null check is needed because
// streaming a null char pointer is undefined.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << (c.wanted ? c.wanted : "(unset)"); }

class TerminalTypeChoice : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TerminalTypeChoice, KnownTypesStayAndOthersFallBack) {
    EXPECT_EQ(posix::terminal_type_or_default(GetParam().wanted), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalTypeChoice,
                         ::testing::Values(TypeCase{"xterm", "xterm"}, TypeCase{"vt100", "vt100"},
                                           TypeCase{"linux", "linux"}, TypeCase{"screen", "screen"},
                                           // A BBS client's own name, unknown to the database.
                                           TypeCase{"syncterm", "xterm-256color"},
                                           TypeCase{"no-such-terminal", "xterm-256color"},
                                           TypeCase{"../../../etc/passwd", "xterm-256color"},
                                           TypeCase{"", "xterm-256color"}, TypeCase{nullptr, "xterm-256color"}),
                         [](const ::testing::TestParamInfo<TypeCase>& row) {
                             // gtest takes only letters, digits and underscores in these names and
                             // refuses duplicates, so "../../../etc/passwd" or "" cannot serve as
                             // it stands.
                             return test::case_name(row.index, row.param.wanted ? row.param.wanted : "unset");
                         });

TEST(TerminalType, TheDefaultIsInTheDatabase) { EXPECT_TRUE(posix::terminal_type_known(posix::default_terminal_type)); }

// A console already drawing must keep its terminal description while another type is
// asked about.
TEST(TerminalType, AskingLeavesTheCurrentTerminalAlone) {
    // With a status pointer setupterm returns an error; with null it would print a message and end
    // the whole test program.
    int status = 0;
    ASSERT_EQ(setupterm("vt100", -1, &status), OK);
    TERMINAL* const current = cur_term;
    EXPECT_TRUE(posix::terminal_type_known("xterm"));
    EXPECT_FALSE(posix::terminal_type_known("syncterm"));
    EXPECT_FALSE(posix::why_screen_not_drawn("dumb").empty());
    EXPECT_TRUE(posix::why_screen_not_drawn("linux").empty());
    // The pointer shows that the same description is current, the name below that it still
    // describes vt100.
    EXPECT_EQ(cur_term, current);
    EXPECT_EQ(std::string(termname()), "vt100");
    // Frees what setupterm allocated, and must come last, since termname reads the current
    // terminal.
    del_curterm(cur_term);
}

struct DrawCase {
    const char* type;
    // The middle of the expected message: for dumb it reads 'the terminal type "dumb" cannot
    // address the cursor, so the sysop's screen is not drawn'.
    std::string lack;  // empty: the screen is drawn
};

void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.type; }

class TerminalTypeDraws : public ::testing::TestWithParam<DrawCase> {};

// A type that cannot place the cursor, or shows no colours and no reverse video, is not
// drawn for; a monochrome type with reverse video is (as for a monochrome adapter).
TEST_P(TerminalTypeDraws, OnlyTypesThatAddressTheCursorAndShowAttributes) {
    const DrawCase& c = GetParam();
    const std::string why = posix::why_screen_not_drawn(c.type);
    if (c.lack.empty()) {
        EXPECT_EQ(why, "");
        return;
    }
    EXPECT_EQ(why, "KAVRO_CONSOLE: the terminal type \"" + std::string(c.type) + "\" " + c.lack +
                       ", so the sysop's screen is not drawn; set TERM or KAVRO_CONSOLE_TERM to a type that "
                       "addresses the cursor and shows colours (xterm-256color, linux), or KAVRO_CONSOLE=none");
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalTypeDraws,
                         ::testing::Values(DrawCase{"xterm-256color", ""}, DrawCase{"linux", ""},
                                           DrawCase{"screen", ""}, DrawCase{"vt100", ""}, DrawCase{"vt220", ""},
                                           DrawCase{"dumb", "cannot address the cursor"},
                                           DrawCase{"vt52", "shows neither colours nor reverse video"}),
                         [](const ::testing::TestParamInfo<DrawCase>& row) {
                             return test::case_name(row.index, row.param.type);
                         });

}  // namespace
