/*
 * Types keys into the fake console, runs the local or the maintenance logon, and compares the
 * global door state and the screen rows with what is expected. The fixture resets that state and
 * fills in the sysop's names before each test. The parameterised suites feed tables of keys or
 * command lines through the same steps. Most tests call a logon directly; the last node suite
 * reaches it through the control file and drop file readers, which run in that order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/setup/control_file.h"
#include "door/setup/door_state.h"
#include "door/setup/drop_file.h"
#include "door/setup/logon.h"
#include "runtime/console.h"
#include "tests/support/case_names.h"
#include "tests/unit/door_setup_fixture.h"

namespace {

using test::machine;
using test::screen_row_text;

// The frame is 33 columns wide: one corner, 31 line characters and the other corner. The text row
// matches it with 10 spaces, 11 letters and 10 spaces between its two bars.
const std::string box_top = "\xDA" + std::string(31, '\xC4') + "\xBF";
const std::string box_middle = "\xB3          Local Logon          \xB3";
const std::string box_bottom = "\xC0" + std::string(31, '\xC4') + "\xD9";
const std::string blank(80, ' ');

class LocalLogonTest : public test::SetupTest {
protected:
    // The base set-up has to run first, because it resets the door state and would wipe sysop
    // names stored before it.
    void SetUp() override {
        SetupTest::SetUp();
        door.sysop_first = "Jorve";
        door.sysop_last = "Maltry";
    }
    // The keys are all typed before the logon runs; it must use exactly them.
    void logon(std::string_view keys) {
        // Nothing can type while local_logon runs, so the whole answer, Enter included, has to be
        // queued beforehand.
        machine().console.type(keys);
        local_logon();
        EXPECT_FALSE(machine().console.keys_left() || rt::key_pressed()) << "every typed key was read";
    }
};

// Checks the layout row by row. The prompt shows the sysop's names as they are stored, "Sys Op",
// while the caller's fields receive "SYS" and "OP".
TEST_F(LocalLogonTest, TheScreenIsTheBoxAndThePrompt) {
    door.sysop_first = "Sys";
    door.sysop_last = "Op";
    logon("\r");
    EXPECT_EQ(box_top.size(), 33u);
    EXPECT_EQ(box_middle.size(), 33u);
    const std::vector<std::string> rows = {
        "", box_top, box_middle, box_bottom, "", "Please enter your name below (or leave blank for Sys Op):", ">", "",
    };
    // Screen rows count from 1, so rows[0] is compared with row 1. Each expected text is padded to
    // 80 columns, which also proves that nothing follows it on the row.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(screen_row_text(static_cast<int>(i) + 1), padded(rows[i])) << "row " << i + 1;
    // Enter on the ">" line in row 7 leaves the cursor at the start of row 8.
    EXPECT_EQ(rt::where_x(), 1);
    EXPECT_EQ(rt::where_y(), 8);
    EXPECT_EQ(door.user_first, "SYS");
    EXPECT_EQ(door.user_last, "OP");
}

TEST_F(LocalLogonTest, EnterTakesTheSysopsNamesUpperCased) {
    logon("\r");
    EXPECT_EQ(door.user_first, "JORVE");
    EXPECT_EQ(door.user_last, "MALTRY");
    EXPECT_EQ(screen_row_text(6), padded("Please enter your name below (or leave blank for Jorve Maltry):"));
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.graphics_mode, graphics_ansi_color);
    EXPECT_EQ(door.minutes_left, 120);
    EXPECT_EQ(door.security_level, 255);
}

// The keys typed and the names they make; `echoed` only where row 7 is checked.
struct TypedCase {
    // Both name suites share this type. A case without `echoed` must stay out of typed_cases,
    // because padded would then build a std::string from a null pointer.
    const char* keys;
    const char* first;
    const char* last;
    const char* echoed = nullptr;  // row 7
};

std::string typed_case_name(const ::testing::TestParamInfo<TypedCase>& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.keys);
}

// The first space ends the first name and later spaces are dropped, so "ab cd ef" gives AB and
// CDEF. Backspaces on an empty line do nothing, and "abx", backspace, " cd" is read as "ab cd".
const TypedCase typed_cases[] = {
    {"ab cd ef\r", "AB", "CDEF", ">ab cd ef"},
    {"Hedda  Grimsby-Vale\r", "HEDDA", "GRIMSBY-VALE", ">Hedda  Grimsby-Vale"},
    {" amos\r", "", "AMOS", "> amos"},     // a leading space gives an empty first name
    {"abx\b cd\r", "AB", "CD", ">ab cd"},  // the console's own editing
    {"\b\bzed quist\r", "ZED", "QUIST", ">zed quist"},
};

class TypedNames : public LocalLogonTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedNames, TypedNamesAreSplitAndUpperCased) {
    const TypedCase& c = GetParam();
    SCOPED_TRACE(c.keys);
    logon(c.keys);
    EXPECT_EQ(door.user_first, c.first);
    EXPECT_EQ(door.user_last, c.last);
    EXPECT_EQ(screen_row_text(7), padded(c.echoed));
    // Only an empty last name brings a second question. The empty first name made by " amos" does
    // not.
    EXPECT_EQ(screen_row_text(8), blank) << "no second question";
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedNames, ::testing::ValuesIn(typed_cases), typed_case_name);

// A trailing space, as in "ab ", still leaves the last name empty and leads to the question. An
// empty second answer is accepted, and unlike the first line the second one keeps its inner
// spaces.
const TypedCase missing_last_cases[] = {
    {"ab\rquist\r", "AB", "QUIST"},
    {"ab \rquist\r", "AB", "QUIST"},
    {"ab\r\r", "AB", ""},
    {"ab\rvan der berg\r", "AB", "VAN DER BERG"},  // the answer is taken whole
};

class MissingLastName : public LocalLogonTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(MissingLastName, AMissingLastNameIsAskedForOnce) {
    const TypedCase& c = GetParam();
    SCOPED_TRACE(c.keys);
    logon(c.keys);
    EXPECT_EQ(door.user_first, c.first);
    EXPECT_EQ(door.user_last, c.last);
    EXPECT_EQ(screen_row_text(8), padded("Please enter your last name:"));
    // Only the prompt character is compared, since these cases carry no echoed text. The blank row
    // 10 shows that the question is not repeated, even after an empty answer.
    EXPECT_EQ(screen_row_text(9).substr(0, 1), ">");
    EXPECT_EQ(screen_row_text(10), blank);
}

INSTANTIATE_TEST_SUITE_P(Keys, MissingLastName, ::testing::ValuesIn(missing_last_cases), typed_case_name);

// Each name keeps 30 of its 40 letters. The last name starts at the 42nd character typed, so the
// line has to be held to at least the 71st before it is split.
TEST_F(LocalLogonTest, LongNamesAreCutToTheirFields) {
    logon(std::string(40, 'a') + " " + std::string(40, 'b') + "\r");
    EXPECT_EQ(door.user_first, std::string(30, 'A'));
    EXPECT_EQ(door.user_last, std::string(30, 'B'));
}

// A command line and the node it makes.
struct NodeCase {
    // The words after the program name; the parameters helper puts that name in front.
    std::vector<std::string> parameters;
    uint8_t node;
};

std::string node_case_name(const ::testing::TestParamInfo<NodeCase>& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.parameters);
}

// The fixture starts with node 1, so an expected 1 means the parameter was ignored: zero,
// negative, not a number, or missing. "$a" is hexadecimal 10, and 300 keeps its low byte, 300 -
// 256 = 44. The logon alone does not act on "/N", and with "/N2 4" it looks no further than the
// first word.
const NodeCase parameter_node_cases[] = {
    {{"4"}, 4},    {{"0"}, 1},   {{"-3"}, 1},       {{"x"}, 1},        {{}, 1},     {{"$a"}, 10},
    {{"300"}, 44}, {{"/N4"}, 1}, {{"/N2", "4"}, 1}, {{"4", "/N7"}, 4}, {{"4x"}, 1}, {{" 7"}, 7},
};

class ParameterNode : public LocalLogonTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(ParameterNode, APositiveFirstParameterIsTheNode) {
    const NodeCase& c = GetParam();
    SCOPED_TRACE(testing::PrintToString(c.parameters));
    parameters(c.parameters);
    logon("\r");
    EXPECT_EQ(door.node, c.node);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ParameterNode, ::testing::ValuesIn(parameter_node_cases), node_case_name);

// The node as the whole set-up leaves it: the option and the local logon's parameter.
const NodeCase setup_node_cases[] = {
    {{"4"}, 4}, {{"0"}, 1}, {{"/N4"}, 4}, {{"/N3", "4"}, 3}, {{"5", "/N3"}, 5}, {{"0", "/N3"}, 3},
};

class SetupNode : public LocalLogonTest, public ::testing::WithParamInterface<NodeCase> {};

// The logon comes after the option and overrides it only with a positive first parameter. "5 /N3"
// therefore ends as 5, while "0 /N3" and "/N3 4" stay at 3.
TEST_P(SetupNode, TheNodeAfterTheCommandLineAndTheLogon) {
    const NodeCase& c = GetParam();
    SCOPED_TRACE(testing::PrintToString(c.parameters));
    // An empty control file lets the reader open it without changing the sysop's names. JORVE as
    // the caller at the end proves that read_drop_file went through the local logon.
    fs.put("kavro.cfg", "");
    parameters(c.parameters);
    machine().console.type("\r");
    read_control_file("kavro.cfg");
    read_drop_file();
    EXPECT_EQ(door.node, c.node);
    EXPECT_EQ(door.user_first, "JORVE");
}

INSTANTIATE_TEST_SUITE_P(CommandLines, SetupNode, ::testing::ValuesIn(setup_node_cases), node_case_name);

class MaintenanceLogonTest : public test::SetupTest {};

// The values set first differ from what a local logon would leave. Security 12 and node 3 must
// survive, even with "4" on the command line, and the typed key must still be waiting.
TEST_F(MaintenanceLogonTest, AFixedIdentityWithoutAQuestion) {
    door.security_level = 12;
    door.node = 3;
    door.local_mode = false;
    parameters({"4"});
    machine().console.type("a");
    maintenance_logon();
    EXPECT_TRUE(door.local_mode);
    EXPECT_EQ(door.user_first, "SYSTEM");
    EXPECT_EQ(door.user_last, "MAINTENANCE");
    EXPECT_EQ(door.minutes_left, 120);
    EXPECT_EQ(door.graphics_mode, graphics_ansi_color);
    EXPECT_EQ(door.security_level, 12);
    EXPECT_EQ(door.node, 3);
    EXPECT_TRUE(machine().console.keys_left());
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen_row_text(row), blank) << "row " << row;
}

}  // namespace
