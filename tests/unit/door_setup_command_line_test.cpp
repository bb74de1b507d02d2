/*
 * Checks how parse_command_line turns parameters such as /N12 into door settings, the logon
 * override and the config suffix. A table pairs parameters with the change they should make to an
 * Options value holding the start settings; after the parse, current() gathers the real settings
 * into another Options and the two are compared as a whole. An option that changes an unrelated
 * setting therefore fails as well. The fixture's parameters() must be called before
 * parse_command_line.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "door/setup/command_line.h"
#include "door/setup/door_state.h"
#include "tests/support/case_names.h"
#include "tests/unit/door_setup_fixture.h"

namespace {

// Everything the command line may change.
struct Options {
    int32_t locked_speed = 0;
    uint8_t com_port = 0;
    // Starts at 1, so an unreadable /N value, which gives 0, can be told from an option that was
    // ignored.
    uint8_t node = 1;
    std::string drop_path;
    uint8_t rip_request = 0;
    bool local_screen_off = false;
    bool keep_network_idle = false;
    LogonOverride logon = LogonOverride::none;
    std::string suffix;
    bool operator==(const Options&) const = default;
};

// GoogleTest prints mismatching values through this operator. The uint8_t fields are widened to
// int, since a stream would show them as characters.
std::ostream& operator<<(std::ostream& out, const Options& o) {
    return out << "{speed " << o.locked_speed << ", com " << int{o.com_port} << ", node " << int{o.node} << ", path \""
               << o.drop_path << "\", rip " << int{o.rip_request} << ", screen off " << o.local_screen_off
               << ", network idle " << o.keep_network_idle << ", logon " << static_cast<int>(o.logon) << ", suffix \""
               << o.suffix << "\"}";
}

// The values are listed in the order of the members of Options; reordering one side without the
// other would mix up settings or fail to compile.
Options current() {
    return {door.locked_speed,     door.com_port,          door.node,      door.drop_path.str(), door.rip_request,
            door.local_screen_off, door.keep_network_idle, logon_override, config_suffix.str()};
}

class CommandLineTest : public test::SetupTest {};

struct OptionCase {
    std::vector<std::string> parameters;
    std::function<void(Options&)> change;  // from the start values; none for "nothing"
};

// Numbers may be decimal or, after $, hexadecimal: $1c200 is 115200. Text that is no number gives
// 0, and a byte field keeps the low eight bits, so /C258 becomes 2 and /N300 becomes 300 - 256 =
// 44. A suffix is cut to two characters, a path always gets a closing backslash, and when options
// repeat or conflict the last one wins.
const OptionCase option_cases[] = {
    {{"/B38400"}, [](Options& o) { o.locked_speed = 38400; }},
    {{"/b19200"}, [](Options& o) { o.locked_speed = 19200; }},
    {{"/B$1c200"}, [](Options& o) { o.locked_speed = 115200; }},
    {{"/B-1"}, [](Options& o) { o.locked_speed = -1; }},
    {{"/Bfast"}, [](Options& o) { o.locked_speed = 0; }},
    {{"/C2"}, [](Options& o) { o.com_port = 2; }},
    {{"/C258"}, [](Options& o) { o.com_port = 2; }},
    {{"/N12"}, [](Options& o) { o.node = 12; }},
    {{"/nx"}, [](Options& o) { o.node = 0; }},
    {{"/N"}, [](Options& o) { o.node = 0; }},
    {{"/N300"}, [](Options& o) { o.node = 44; }},
    {{"/N 5"}, [](Options& o) { o.node = 5; }},     // the conversion skips leading spaces
    {{"/N", "5"}, [](Options& o) { o.node = 0; }},  // the value is what follows the letter
    {{"/Mabc"}, [](Options& o) { o.suffix = "AB"; }},
    {{"/M2"}, [](Options& o) { o.suffix = "2"; }},
    {{"/M"}, [](Options&) {}},
    {{"/Pc:\\bbs"}, [](Options& o) { o.drop_path = "C:\\BBS\\"; }},
    {{"/Pc:\\bbs\\"}, [](Options& o) { o.drop_path = "C:\\BBS\\"; }},
    {{"/P"}, [](Options& o) { o.drop_path = "\\"; }},
    {{"/P/home/bbs/node1"}, [](Options& o) { o.drop_path = "/HOME/BBS/NODE1\\"; }},
    {{"/p\x82t\xE9"}, [](Options& o) { o.drop_path = "\x82T\xE9\\"; }},  // only a-z change case
    {{"/R"}, [](Options& o) { o.rip_request = 4; }},
    {{"/Rxyz"}, [](Options& o) { o.rip_request = 4; }},
    {{"/V"}, [](Options& o) { o.local_screen_off = true; }},
    {{"/w"}, [](Options& o) { o.keep_network_idle = true; }},
    {{"/F"}, [](Options& o) { o.logon = LogonOverride::maintenance_run; }},
    {{"/Hnow"}, [](Options& o) { o.logon = LogonOverride::maintenance_run; }},
    {{"/l"}, [](Options& o) { o.logon = LogonOverride::local_logon; }},
    {{"/L", "/F"}, [](Options& o) { o.logon = LogonOverride::maintenance_run; }},
    {{"/F", "/L"}, [](Options& o) { o.logon = LogonOverride::local_logon; }},
    {{"/N2", "/N5"}, [](Options& o) { o.node = 5; }},
    {{"/B2400", "/C1", "/N4", "/Pnode4", "/R", "/V", "/W", "/L", "/M7"},
     [](Options& o) { o = {2400, 1, 4, "NODE4\\", 4, true, true, LogonOverride::local_logon, "7"}; }},
    {{"N2"}, [](Options&) {}},
    {{"4"}, [](Options&) {}},  // a plain number is the local logon's, not an option
    {{"/"}, [](Options&) {}},
    {{""}, [](Options&) {}},
    {{"/X5", "/A", "/Z"}, [](Options&) {}},
    {{}, [](Options&) {}},
};

class EveryOption : public CommandLineTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(EveryOption, EveryOptionAndWhatItIgnores) {
    const OptionCase& c = GetParam();
    SCOPED_TRACE(testing::PrintToString(c.parameters));
    // What parse_command_line must reset, it finds set otherwise.
    logon_override = LogonOverride::maintenance_run;
    // An old path and suffix must disappear even when the parameters name neither, as the cases
    // expecting no change at all show.
    door.drop_path = "OLD\\";
    config_suffix = "9";
    parameters(c.parameters);
    parse_command_line();
    // Holds the start values, so the case's function needs to state nothing but the differences.
    Options expected;
    c.change(expected);
    EXPECT_EQ(current(), expected);
}

// GoogleTest needs unique names without characters such as / or $, so the name is made by a helper
// from the index and the parameters.
INSTANTIATE_TEST_SUITE_P(CommandLines, EveryOption, ::testing::ValuesIn(option_cases), [](const auto& test_info) {
    return test::fields_case_name(test_info.index, test_info.param.parameters);
});

// Parsing resets the drop path, logon override and suffix, but settings in door such as speed and
// node keep what was there before unless an option names them. The parameter without a slash is
// ignored.
TEST_F(CommandLineTest, FieldsWithoutAnOptionKeepTheirValues) {
    door.locked_speed = 1200;
    door.com_port = 3;
    door.node = 9;
    door.rip_request = 1;
    door.local_screen_off = true;
    door.keep_network_idle = true;
    parameters({"/M1", "junk"});
    parse_command_line();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(current(), (Options{1200, 3, 9, "", 1, true, true, LogonOverride::none, "1"}));
}

}  // namespace
