/*
 * Checks what show_environment() leaves behind in three places: the emulated local screen, the
 * caller's serial line and the log of interrupt calls. A test calls start() for a fresh machine,
 * then sets the multitasker kind, driver flags or colours it needs, and lastly makes the report
 * and compares. The order matters because start() resets host, door and serial state, so settings
 * made before it would not count. The fake line, the two recorded slice values and the door state
 * are globals shared by the tests, which is why the loops call start() again for each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/host/multitasker.h"
#include "door/setup/door_state.h"
#include "door/terminal/environment_report.h"
#include "pc/interrupts.h"
#include "runtime/console.h"
#include "serial/dispatcher.h"
#include "tests/support/fake_line.h"
#include "tests/support/test_machine.h"
#include "tests/unit/interrupt_calls.h"

namespace {

using pc::backend::MachineConfig;
using pc::backend::Multitasker;
using test::call;
using test::Call;
using test::regs;

// The caller's line on COM1, behind the door's own UART driver.
test::FakeLine caller;
std::string sent_before_slice;
uint8_t attribute_at_slice = 0;

// The DOS idle call, seen from inside: the report must be complete when the slice is given.
void record_slice(pc::Registers&) {
    // Snapshots taken inside the interrupt show the state at that moment; looking after the report
    // returns could not tell whether the colours were restored before or after the slice.
    sent_before_slice = caller.written;
    attribute_at_slice = rt::text_attr();
}

// The local screen as start-up leaves it: window rows 1-24, light grey on black, and the
// colours as last sent 7 on 0.
void start(const MachineConfig& config = {}) {
    // The line is replaced before the machine starts, because the machine is handed its address as
    // the first of four ports.
    caller = test::FakeLine{};
    test::start_test_machine(config, nullptr, {&caller, nullptr, nullptr, nullptr});
    host_reset();
    door_state_reset();
    serial_reset();
    rt::console_start();
    door.local_mode = true;
    door.local_color = true;
    door.screen_rows = 25;
    // With 25 screen rows, this window keeps row 25 out of the scrolling area, so a line break on
    // row 24 scrolls rows 1-24.
    rt::window(1, 1, 80, 24);
    rt::set_text_attr(0x07);
    door.cur_fg = 7;
    door.cur_bg = 0;
    pc::set_call_logging(true);
}

std::string padded(std::string text) {
    // Screen rows are compared at their full 80 columns, so leftovers to the right of a message
    // fail the test too. Text longer than 80 would be cut.
    text.resize(80, ' ');
    return text;
}

// Everything but the screen's own BIOS traffic: what the report asked of the multitasker.
std::vector<Call> calls_besides_video() {
    std::vector<Call> calls;
    // The log's order is kept, so comparing the result checks the sequence and number of calls as
    // well as their registers.
    for (const Call& c : test::logged_calls())
        if (c.vector != 0x10) calls.push_back(c);
    return calls;
}

// Both column bounds are inclusive. A failed ASSERT leaves this helper alone; the calling test
// carries on with its next check.
void expect_attributes(int row, int first_col, int last_col, uint8_t attribute) {
    for (int col = first_col; col <= last_col; ++col)
        ASSERT_EQ(test::screen_attr(col, row), attribute) << "column " << col << " row " << row;
}

struct KindCase {
    uint8_t kind;
    std::string message;
    std::vector<Call> slice;
};

TEST(HostShowEnvironment, MessageOfEveryKindInGreenThenGreyAndASlice) {
    // The kind selects the message and the slice calls. Kind 3 needs two calls in this order, INT
    // 2Fh and then INT 28h, while kind 1 makes three INT 15h calls.
    const std::vector<Call> dv_pause_calls = {call(0x15, regs(0x101A)), call(0x15, regs(0x1000)),
                                              call(0x15, regs(0x1025))};
    const std::vector<KindCase> cases = {
        {0, "No Multiplexer Detected", {call(0x28)}},
        {1, "DESQview Detected", dv_pause_calls},
        {2, "Windows 3.xx Detected", {call(0x2F, regs(0x1680))}},
        {3, "OS/2 Detected", {call(0x2F, regs(0x1680)), call(0x28)}},
        {4, "Win/NT Detected", {call(0x2F, regs(0x1680))}},
        {5, "Dos 5.0 with Network Detected", {call(0x2F, regs(0x1680))}},
        {6, "Dos 5.0+ Detected", {call(0x28)}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        MachineConfig config;
        // The machine emulates DESQview for all the kinds, so the differing results come from
        // multitasker_kind and not from the machine underneath.
        config.multitasker = Multitasker::desqview;
        start(config);
        multitasker_kind = c.kind;
        dv_present = true;
        show_environment("ignored without a driver");

        EXPECT_EQ(test::screen_row_text(1), padded(c.message));
        // Green ends with the text: for kind 0 the message has 23 characters, so columns 1-23 are
        // 0x02 and columns 24-80 keep 0x07.
        expect_attributes(1, 1, static_cast<int>(c.message.size()), 0x02);
        expect_attributes(1, static_cast<int>(c.message.size()) + 1, 80, 0x07);
        EXPECT_EQ(test::screen_row_text(2), padded(""));
        EXPECT_EQ(rt::where_x(), 1);
        EXPECT_EQ(rt::where_y(), 2);
        EXPECT_EQ(rt::text_attr(), 0x07);
        EXPECT_EQ(int{door.cur_fg}, 7);
        EXPECT_EQ(int{door.cur_bg}, 0);
        EXPECT_EQ(calls_besides_video(), c.slice);
    }
}

// Either driver flag adds a second line holding the given text, even in local mode. The cursor
// therefore ends on row 3 instead of row 2, and the slice is still a single INT 28h.
TEST(HostShowEnvironment, DriverIdentificationInLightGreen) {
    for (const bool digi : {false, true}) {
        SCOPED_TRACE(digi ? "digi" : "fossil");
        start();
        door.use_fossil = !digi;
        door.use_digi = digi;
        multitasker_kind = multitasker_dos5;
        const std::string id = digi ? "Digi International driver" : "Fossil driver revision 5";
        show_environment(id);

        EXPECT_EQ(test::screen_row_text(1), padded("Dos 5.0+ Detected"));
        expect_attributes(1, 1, 17, 0x02);
        EXPECT_EQ(test::screen_row_text(2), padded(id));
        expect_attributes(2, 1, static_cast<int>(id.size()), 0x0A);
        EXPECT_EQ(rt::where_y(), 3);
        EXPECT_EQ(rt::text_attr(), 0x07);
        EXPECT_EQ(calls_besides_video(), std::vector<Call>{call(0x28)});
    }
}

TEST(HostShowEnvironment, FossilInLocalModeEndsWithAnEmptyLineInColor10) {
    start();
    door.use_fossil = true;
    rt::goto_xy(1, 24);  // the window is full: every line break scrolls it
    show_environment("");

    // The green message and its line break scrolled up by the empty line written in
    // colour 10, which is the bottom row now.
    EXPECT_EQ(test::screen_row_text(22), padded("No Multiplexer Detected"));
    // Two line breaks move the message from row 24 to row 22. A row scrolled in takes the colour
    // in force, hence 0x02 on row 23 and 0x0A on row 24.
    expect_attributes(22, 1, 23, 0x02);
    EXPECT_EQ(test::screen_row_text(23), padded(""));
    expect_attributes(23, 1, 80, 0x02);
    EXPECT_EQ(test::screen_row_text(24), padded(""));
    expect_attributes(24, 1, 80, 0x0A);
    EXPECT_EQ(rt::where_x(), 1);
    EXPECT_EQ(rt::where_y(), 24);
    EXPECT_EQ(rt::text_attr(), 0x07);
}

// One line break means one scroll, so the message stops at row 23 and the new bottom row is green
// rather than colour 10.
TEST(HostShowEnvironment, WithoutDriverNoSecondLine) {
    start();
    rt::goto_xy(1, 24);
    show_environment("not shown");
    EXPECT_EQ(test::screen_row_text(23), padded("No Multiplexer Detected"));
    EXPECT_EQ(test::screen_row_text(24), padded(""));
    expect_attributes(24, 1, 80, 0x02);
}

// The colours are those in force before the report. Starting from 7 on 1, the first sequence must
// also set the background, giving 32;40 where 7 on 0 needs just 32.
struct RemoteCase {
    bool fossil;
    uint8_t fg, bg;
    std::string bytes;
};

TEST(HostShowEnvironment, ColorChangesReachTheCallerAndTextsDoNot) {
    const std::vector<RemoteCase> cases = {
        {false, 7, 0, "\x1b[32m\x1b[0m"},
        {true, 7, 0, "\x1b[32m\x1b[1;32m\x1b[0m"},
        {false, 7, 1, "\x1b[32;40m\x1b[0m"},
        {true, 7, 1, "\x1b[32;40m\x1b[1;32m\x1b[0m"},
    };
    for (const RemoteCase& c : cases) {
        SCOPED_TRACE(c.bytes.substr(1));
        start();
        door.local_mode = false;
        door.com_port = 1;
        door.connect_speed = 2400;
        door_open_port();
        door.use_fossil = c.fossil;
        door.cur_fg = c.fg;
        door.cur_bg = c.bg;
        pc::set_vector(0x28, record_slice);
        // Both records are cleared per case, so a report that never makes the idle call fails
        // instead of passing on the previous case's values.
        sent_before_slice.clear();
        attribute_at_slice = 0;
        show_environment("Fossil driver");
        EXPECT_EQ(caller.written, c.bytes);
        EXPECT_EQ(sent_before_slice, c.bytes);
        EXPECT_EQ(attribute_at_slice, 0x07);
        EXPECT_EQ(int{door.cur_fg}, 7);
        EXPECT_EQ(int{door.cur_bg}, 0);
    }
}

}  // namespace
