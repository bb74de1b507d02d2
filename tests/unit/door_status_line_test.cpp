/*
 * Checks the row 25 status line: what it shows, when it is redrawn, and how a spent time allowance
 * ends the call. Time comes from a simulated clock and the start time held in door, so a test sets
 * both, moves the clock on, and reads the row back from the text screen. The refresh keeps its
 * state in door between calls: a full-redraw flag for name and title, and the last second drawn
 * for the time field. Tests in which the call ends run their body under rt::run_program, which
 * returns once the refresh stops it. Others reach the same refresh through door_read_key.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "door/terminal/key_input.h"
#include "door/terminal/status_line.h"
#include "pc/interrupts.h"
#include "pc/video.h"
#include "runtime/console.h"
#include "runtime/program.h"
#include "tests/support/caller_line.h"
#include "tests/support/terminal_fixture.h"
#include "tests/support/test_machine.h"
#include "tests/unit/interrupt_calls.h"

namespace {

using test::caller;
using test::machine;
using test::screen_attr;
using test::screen_row_text;
using test::screen_text;

constexpr uint8_t scan_f1 = 59, scan_f7 = 65, scan_f8 = 66;
constexpr uint8_t status_attr = 0x17;  // light grey on blue
const std::string title_node_1 = "Another Morvik 7.0 Door Game - Node 1";
// The blank after each \xB3 has to stay: a hex escape takes in every hex digit that follows it, so
// \xB3F would be read as one longer number.
const std::string help_text = " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";

// Makes the text exactly 80 characters, a whole screen row; longer text would be cut.
std::string padded(std::string_view text) {
    std::string s(text);
    s.resize(80, ' ');
    return s;
}

// Text placed at 1-based columns of an otherwise blank row.
std::string row_of(std::initializer_list<std::pair<int, std::string>> parts) {
    // Each part overwrites as many blanks as it has characters, so the row stays 80 long as long
    // as a part ends by column 80. Column 74 is index 73, which leaves room for seven characters.
    std::string s(80, ' ');
    for (const auto& [col, text] : parts) s.replace(static_cast<size_t>(col - 1), text.size(), text);
    return s;
}

// Columns 74 to 80, the whole time field. Shorter times come back with their trailing blanks, so
// expected values are padded to seven characters, as in "59:50  ".
std::string time_field() { return screen_text(74, 25, 7); }

// Starts each test with a 60 minute allowance, a call that began at 10:00:00 and a full redraw
// pending, so the first refresh draws name, title and time.
class StatusTest : public test::TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        door.user_first = "JOHN";
        door.user_last = "DOE";
        door.node = 1;
        door.minutes_left = 60;
        door.status_full_redraw = true;
        start_call(10, 0, 0);
    }
    // Some tests turn call logging on and leave it on; it is ended here so that it does not run on
    // into the next test.
    void TearDown() override { pc::set_call_logging(false); }

    // The call starts now, at the given wall-clock time.
    static void start_call(uint8_t hour, uint8_t minute, uint8_t second) {
        // Clock and recorded start get the same time, which makes the elapsed time zero. Table
        // tests call this for each case, because the case before has moved the clock.
        machine().clock.set_time(hour, minute, second);
        door.start_hour = hour;
        door.start_minute = minute;
        door.start_second = second;
    }
    static void pass_seconds(uint64_t seconds) { machine().clock.advance(seconds * 1000); }
};

// Set by the last statement of a program body, so a value still false shows that an earlier call
// ended the program. It lives outside the tests because the bodies are lambdas that capture
// nothing; each test clears it before its run.
bool reached_end = false;

struct ElapsedCase {
    uint16_t clock_h, clock_m, clock_s, start_h, start_m, start_s;
    ElapsedTime expected;
};

// Both times are turned into seconds and subtracted. 12:00:00 from 10:00:01 is 7199 seconds, or
// 1:59:59. Past midnight, 0:00:10 counts as 24:00:10, which is 40 seconds after 23:59:30. Only the
// hour decides whether a day is added, so 9:00 from 10:00 gives 23 hours.
TEST(ElapsedTime, WorksInWholeSecondsWithOneMidnight) {
    const ElapsedCase cases[] = {
        {10, 0, 0, 10, 0, 0, {0, 0, 0}},
        {10, 0, 10, 10, 0, 0, {0, 0, 10}},
        {11, 30, 5, 10, 0, 0, {1, 30, 5}},
        {10, 59, 59, 10, 0, 0, {0, 59, 59}},
        {12, 0, 0, 10, 0, 1, {1, 59, 59}},
        {23, 59, 59, 0, 0, 0, {23, 59, 59}},
        {0, 0, 10, 23, 59, 30, {0, 0, 40}},  // past midnight: the clock hour gains 24
        {1, 15, 0, 23, 0, 0, {2, 15, 0}},
        {9, 0, 0, 10, 0, 0, {23, 0, 0}},  // an earlier hour is taken as the next day
        // A clock set back within the start hour gives the truncating divisions' result.
        {10, 0, 0, 10, 0, 5, {0, 0, -5}},
        {10, 0, 0, 10, 5, 30, {0, 0, -30}},
    };
    for (const ElapsedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clock_h << ":" << c.clock_m << ":" << c.clock_s << " from " << c.start_h
                                        << ":" << c.start_m << ":" << c.start_s);
        const ElapsedTime t = elapsed_time(c.clock_h, c.clock_m, c.clock_s, c.start_h, c.start_m, c.start_s);
        EXPECT_EQ(t.hours, c.expected.hours);
        EXPECT_EQ(t.minutes, c.expected.minutes);
        EXPECT_EQ(t.seconds, c.expected.seconds);
    }
}

// The result is the allowance plus the adjustment, less the whole minutes elapsed. 59,990 ms still
// reads as 59 seconds and costs nothing, while 60 + 5 after 60,000 ms gives 64. It is not held at
// zero: 3,700,000 ms is 61 whole minutes, which leaves -1 of 60.
TEST_F(StatusTest, TimeLeftChargesOnlyWholeMinutes) {
    const struct {
        int16_t minutes_left, adjust;
        uint64_t elapsed_ms;
        int16_t left;
    } cases[] = {
        {60, 0, 0, 60},        {60, 0, 59'990, 60},   {60, 0, 60'000, 59},
        {60, 0, 3'599'000, 1}, {60, 0, 3'600'000, 0}, {60, 0, 3'700'000, -1},
        {60, 5, 60'000, 64},   {10, -10, 0, 0},       {120, 0, 7'260'000, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minutes_left << " + " << c.adjust << ", " << c.elapsed_ms << " ms");
        start_call(10, 0, 0);
        door.minutes_left = c.minutes_left;
        door.time_adjust = c.adjust;
        machine().clock.advance(c.elapsed_ms);
        EXPECT_EQ(time_left(), c.left);
    }
}

// The log must hold exactly one int 21h call, function 2Ch, which returns hour, minute and second
// together. Separate reads could fall on either side of a change of second and give a mixed time.
TEST_F(StatusTest, TimeLeftAsksDosForTheTimeOnce) {
    pc::set_call_logging(true);
    pass_seconds(61);
    EXPECT_EQ(time_left(), 59);
    EXPECT_EQ(test::logged_calls(), std::vector<test::Call>{test::call(0x21, test::regs(0x2C00))});
}

TEST_F(StatusTest, FullRedrawLaysOutNameTitleAndTime) {
    pass_seconds(10);
    status_refresh();
    // T is 37 characters, so it starts at column 40 - 18 = 22.
    EXPECT_EQ(screen_row_text(25), row_of({{1, "JOHN DOE"}, {22, title_node_1}, {74, "59:50"}}));
    // The blanks between the parts must carry the status colours too, so all 80 columns are looked
    // at.
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(screen_attr(col, 25), status_attr) << "column " << col;
    EXPECT_FALSE(door.status_full_redraw);
    // The remembered second is the one shown, 60 - 10 = 50, not the clock's own second, 10.
    EXPECT_EQ(door.status_last_second, 50);
}

// The start column is 40 less half the length, rounded down. Node 12 makes 38 characters and node
// 255 makes 39; both halves are 19, so both titles start at column 21. The blanks checked on
// either side show that nothing of the title before is left.
TEST_F(StatusTest, TitleIsCentredByItsLength) {
    const struct {
        uint8_t node;
        int column;
    } cases[] = {{1, 22}, {9, 22}, {12, 21}, {255, 21}};
    for (const auto& c : cases) {
        door.node = c.node;
        door.status_full_redraw = true;
        status_refresh();
        const std::string t = "Another Morvik 7.0 Door Game - Node " + std::to_string(c.node);
        EXPECT_EQ(screen_text(c.column, 25, t.size() + 1), t + " ") << "node " << int{c.node};
        EXPECT_EQ(screen_text(c.column - 1, 25, 1), " ") << "node " << int{c.node};
    }
}

// The minutes shown are one less than time_left() gives, and the seconds are 60 less the seconds
// of the started minute. 600 minutes after 61 s leave 600 - 1 - 1 = 598 and 60 - 1 = 59. A whole
// minute therefore reads 59:60 and not 60:00. Seconds have two digits, minutes no leading zero.
TEST_F(StatusTest, TimeFieldShowsSecondsFromSixtyDownToOne) {
    const struct {
        int16_t minutes_left, adjust;
        uint64_t elapsed_s;
        const char* shown;
    } cases[] = {
        {60, 0, 10, "59:50  "},  {60, 0, 0, "59:60  "},   {30, 0, 0, "29:60  "},    {60, 0, 51, "59:09  "},
        {60, 0, 59, "59:01  "},  {60, 0, 60, "58:60  "},  {60, 0, 3599, "0:01   "}, {60, 5, 10, "64:50  "},
        {60, -5, 10, "54:50  "}, {600, 0, 61, "598:59 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minutes_left << " + " << c.adjust << ", " << c.elapsed_s << " s");
        start_call(10, 0, 0);
        door.minutes_left = c.minutes_left;
        door.time_adjust = c.adjust;
        door.status_full_redraw = true;
        pass_seconds(c.elapsed_s);
        status_refresh();
        EXPECT_EQ(time_field(), c.shown);
        EXPECT_EQ(screen_text(73, 25, 1), " ");
    }
}

TEST_F(StatusTest, TimeFieldIsRedrawnOnlyWhenTheSecondsChange) {
    pass_seconds(10);
    status_refresh();
    uint8_t* cells = pc::text_cells();
    // A cell is two bytes, character then attribute. Row 25 starts after 24 rows of 80 cells, and
    // column 74 is the 73rd cell after that.
    const size_t name_cell = 24 * 80 * 2, time_cell = (24 * 80 + 73) * 2;
    // Marks put straight into screen memory: a mark that survives a refresh shows that its part
    // was not drawn again.
    cells[name_cell] = 'X';
    cells[time_cell] = 'Y';
    machine().clock.advance(900);  // the same second
    status_refresh();
    EXPECT_EQ(screen_text(1, 25, 1), "X");
    EXPECT_EQ(screen_text(74, 25, 1), "Y");
    machine().clock.advance(100);
    status_refresh();
    EXPECT_EQ(time_field(), "59:49  ");
    EXPECT_EQ(screen_text(1, 25, 1), "X");  // the name part waits for a full redraw
    EXPECT_EQ(door.status_last_second, 49);
}

TEST_F(StatusTest, StatusRowIsNeverSentToTheCaller) {
    caller().carrier_queries = 0;
    status_refresh();
    toggle_help_line();
    toggle_help_line();
    status_refresh();
    EXPECT_EQ(caller().written, "");
    EXPECT_EQ(caller().carrier_queries, 0);
}

// The attribute is the background times 16 plus the foreground, and a foreground above 15 sets the
// blink bit. 28 on 2 is 16 + 12, which gives 0x20 + 0x0C + 0x80 = 0xAC. The application's 0x3E, 14
// on 3, must be in force again afterwards.
TEST_F(StatusTest, ColorsAreStatForeOnStatBackAndTheApplicationsComeBack) {
    const struct {
        uint8_t fore, back, attr;
    } cases[] = {{7, 1, 0x17}, {15, 4, 0x4F}, {14, 0, 0x0E}, {0, 7, 0x70}, {28, 2, 0xAC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.fore} << " on " << int{c.back});
        door.stat_fore = c.fore;
        door.stat_back = c.back;
        door.status_full_redraw = true;
        door.local_fg = 14;
        door.local_bg = 3;
        rt::set_text_attr(0x3E);
        status_refresh();
        EXPECT_EQ(screen_attr(1, 25), c.attr);
        EXPECT_EQ(screen_attr(80, 25), c.attr);
        EXPECT_EQ(rt::text_attr(), 0x3E);
        EXPECT_EQ(door.local_fg, 14);
        EXPECT_EQ(door.local_bg, 3);
    }
}

// Without local colour neither the status colours nor the application's 14 on 3 are applied: the
// row is drawn in 0x07, and that attribute is still current afterwards.
TEST_F(StatusTest, MonoScreenDrawsTheRowInTheCurrentAttribute) {
    door.local_color = false;
    door.local_fg = 14;
    door.local_bg = 3;
    status_refresh();
    EXPECT_EQ(screen_attr(1, 25), 0x07);
    EXPECT_EQ(screen_attr(74, 25), 0x07);
    EXPECT_EQ(rt::text_attr(), 0x07);
    EXPECT_EQ(door.local_fg, 14);
    EXPECT_EQ(door.local_bg, 3);
}

TEST_F(StatusTest, CursorAndWindowComeBack) {
    for (bool screen_off : {false, true}) {
        SCOPED_TRACE(testing::Message() << "local screen off " << screen_off);
        door.local_screen_off = screen_off;
        door.status_full_redraw = true;
        // The seconds shown run from 1 to 60, so 999 matches none of them and the time field
        // counts as changed in both rounds, although the clock stands still.
        door.status_last_second = 999;
        rt::goto_xy(17, 9);
        pc::set_call_logging(true);
        // Drops the calls of the round before, so that the shapes collected below belong to this
        // refresh alone.
        pc::clear_call_log();
        status_refresh();
        EXPECT_EQ(rt::where_x(), 17);
        EXPECT_EQ(rt::where_y(), 9);
        EXPECT_EQ(rt::window_top(), 1);
        EXPECT_EQ(rt::window_bottom(), 24);
        EXPECT_EQ(screen_text(1, 25, 8), "JOHN DOE");
        EXPECT_EQ(time_field(), "59:60  ");
        const pc::backend::ScreenView view = pc::screen_view();
        EXPECT_EQ(view.cursor_visible, !screen_off);
        EXPECT_EQ(view.cursor_col, 16);
        EXPECT_EQ(view.cursor_row, 8);
        // Hidden first, shown as the normal underline (a 16-line font) unless the screen is off.
        std::vector<uint16_t> shapes;
        for (const pc::InterruptCall& call : pc::call_log())
            if (call.vector == 0x10 && call.in.ax.hi() == 0x01) shapes.push_back(call.in.cx.w);
        const std::vector<uint16_t> expected =
            screen_off ? std::vector<uint16_t>{0x2000} : std::vector<uint16_t>{0x2000, 0x0E0F};
        EXPECT_EQ(shapes, expected);
    }
}

TEST_F(StatusTest, WholeAllowanceCountsDownToOneSecondThenEnds) {
    door.minutes_left = 2;
    rt::goto_xy(5, 3);
    // Static because the program body captures nothing. Static objects outlive the test, so both
    // are reset before the run.
    static std::vector<std::string> shown;
    static int refreshes;
    shown.clear();
    refreshes = 0;
    reached_end = false;
    const int code = rt::run_program([] {
        // The loop has no exit of its own; only a refresh that finds no time left ends it.
        for (;;) {
            status_refresh();
            shown.push_back(time_field());
            ++refreshes;
            machine().clock.advance(1000);
        }
    });
    EXPECT_EQ(code, 0);
    // Refreshes at 0 to 119 seconds return. Index 60 is the one at 60 s, where one whole minute is
    // gone and the field reads 0:60. The ending refresh leaves the last time drawn, 0:01, in
    // place.
    ASSERT_EQ(refreshes, 120);  // the refresh at 120 s ends the call
    EXPECT_EQ(shown.front(), "1:60   ");
    EXPECT_EQ(shown[60], "0:60   ");
    EXPECT_EQ(shown.back(), "0:01   ");
    EXPECT_EQ(time_field(), "0:01   ");
    // A blank line to both sides, after the application's text.
    EXPECT_EQ(caller().written, "\r\n");
    // The text cursor stood at column 5 of row 3, so the line break puts it at column 1 of row 4.
    EXPECT_EQ(rt::where_x(), 1);
    EXPECT_EQ(rt::where_y(), 4);
    EXPECT_TRUE(pc::screen_view().cursor_visible);
}

// Name and title are drawn before the time is judged, so they are on the row when the call ends,
// while the time field stays blank. A negative allowance ends the call just as zero does.
TEST_F(StatusTest, CallWithNoTimeLeftEndsAtTheFirstRefresh) {
    for (const int16_t minutes : {int16_t{0}, int16_t{-3}}) {
        door.minutes_left = minutes;
        door.status_full_redraw = true;
        caller().written.clear();
        reached_end = false;
        const int code = rt::run_program([] {
            status_refresh();
            reached_end = true;
        });
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(reached_end);
        EXPECT_EQ(caller().written, "\r\n");
        EXPECT_EQ(screen_row_text(25), row_of({{1, "JOHN DOE"}, {22, title_node_1}}));
    }
}

// 40 seconds after 23:59:30 no whole minute is used up, so time_left() is still 60 while the field
// shows 59:20. At 00:59:10 the call has run 59:40, which leaves 1, and 20 seconds later nothing is
// left.
TEST_F(StatusTest, CallAcrossMidnightKeepsCounting) {
    start_call(23, 59, 30);
    pass_seconds(40);  // 00:00:10
    status_refresh();
    EXPECT_EQ(time_field(), "59:20  ");
    EXPECT_EQ(time_left(), 60);
    pass_seconds(59 * 60);  // 00:59:10
    EXPECT_EQ(time_left(), 1);
    pass_seconds(20);  // 00:59:30, the whole hour
    reached_end = false;
    EXPECT_EQ(rt::run_program([] {
                  status_refresh();
                  reached_end = true;
              }),
              0);
    EXPECT_FALSE(reached_end);
}

// Each F8 takes five minutes, so two use up all ten. The first read has already refreshed the row
// by the second F8 and still returns 'x'; the refresh of the second read finds nothing left and
// ends the program.
TEST_F(StatusTest, F8UntilNoTimeIsLeftEndsTheCallAtTheNextRefresh) {
    door.minutes_left = 10;
    machine().console.type_extended(scan_f8);
    machine().console.type_extended(scan_f8);
    machine().console.type("x");
    static uint8_t first;
    first = 0;
    reached_end = false;
    const int code = rt::run_program([] {
        first = door_read_key();
        door_read_key();
        reached_end = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(first, 'x');
    EXPECT_FALSE(reached_end);
    EXPECT_EQ(door.time_adjust, -10);
    EXPECT_EQ(time_field(), "4:60   ");  // drawn on the first pass, after the first F8
    EXPECT_EQ(caller().written, "\r\n");
}

// F7 adds five minutes. After 50 s the field is 1 + 5 - 1 = 5 minutes and 60 - 50 = 10 seconds;
// after 60 s one more minute is charged, which gives 4:60.
TEST_F(StatusTest, F7ExtendsTheCall) {
    door.minutes_left = 1;
    pass_seconds(50);
    machine().console.type_extended(scan_f7);
    machine().console.type("x");
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(time_field(), "5:10   ");
    pass_seconds(10);  // the drop file's minute is used up
    machine().console.type("y");
    EXPECT_EQ(door_read_key(), 'y');
    EXPECT_EQ(time_field(), "4:60   ");
    EXPECT_EQ(time_left(), 5);
}

TEST_F(StatusTest, KeyReadRefreshesTheRowOnItsFirstPass) {
    machine().console.type("k");
    EXPECT_EQ(door_read_key(), 'k');
    EXPECT_EQ(screen_row_text(25), row_of({{1, "JOHN DOE"}, {22, title_node_1}, {74, "59:60"}}));
    EXPECT_EQ(caller().written, "");
}

// An allowance of 0 would end the call at a refresh with the status line on. Switched off, the key
// read goes through, and the redraw flag stays set, so the row is still due in full.
TEST_F(StatusTest, StatusOffNeverDrawsNorEndsTheCall) {
    door.status_enabled = false;
    door.minutes_left = 0;
    machine().console.type("k");
    EXPECT_EQ(door_read_key(), 'k');
    EXPECT_EQ(screen_row_text(25), padded(""));
    EXPECT_TRUE(door.status_full_redraw);
}

// Showing the help line clears the full-redraw flag and sets the last second to 999, so the next
// refresh repaints the time and leaves the help text alone. The second toggle writes the help text
// again, which wipes the time, and sets the flag, so name and title return only with the refresh
// after it.
TEST_F(StatusTest, HelpLineTogglesWithTheStatusLine) {
    pass_seconds(10);
    status_refresh();
    rt::goto_xy(30, 12);

    toggle_help_line();
    EXPECT_EQ(screen_row_text(25), padded(help_text));
    EXPECT_EQ(help_text.size(), 61u);
    EXPECT_EQ(screen_attr(1, 25), status_attr);
    EXPECT_EQ(screen_attr(80, 25), status_attr);
    EXPECT_TRUE(door.help_line_shown);
    EXPECT_FALSE(door.status_full_redraw);
    EXPECT_EQ(door.status_last_second, 999);
    EXPECT_EQ(rt::where_x(), 30);
    EXPECT_EQ(rt::where_y(), 12);
    EXPECT_TRUE(pc::screen_view().cursor_visible);

    // The time field comes back beside the help line, the same second drawn again.
    status_refresh();
    EXPECT_EQ(screen_row_text(25), row_of({{1, help_text}, {74, "59:50"}}));

    toggle_help_line();
    EXPECT_EQ(screen_row_text(25), padded(help_text));
    EXPECT_FALSE(door.help_line_shown);
    EXPECT_TRUE(door.status_full_redraw);

    status_refresh();
    EXPECT_EQ(screen_row_text(25), row_of({{1, "JOHN DOE"}, {22, title_node_1}, {74, "59:50"}}));
    EXPECT_EQ(caller().written, "");
}

// F1 is handled inside the wait and not returned as a key. With no refresh running, the help text
// stands without a time field.
TEST_F(StatusTest, F1DuringAKeyWaitShowsTheHelpLine) {
    door.status_enabled = false;  // F1 works without the status line
    machine().console.type_extended(scan_f1);
    machine().console.type("x");
    EXPECT_EQ(door_read_key(), 'x');
    EXPECT_EQ(screen_row_text(25), padded(help_text));
    EXPECT_TRUE(door.help_line_shown);
}

// 999 + 100 - 1 gives 1098:60, seven characters that end in column 80 of the bottom row. Ordinary
// console output into that cell would scroll the screen, so the text on row 24 must still be where
// it was.
TEST_F(StatusTest, LongTimesFillTheLastCellWithoutScrolling) {
    door.minutes_left = 999;
    door.time_adjust = 100;
    rt::goto_xy(1, 24);
    rt::console_write("last row");
    status_refresh();
    EXPECT_EQ(screen_text(74, 25, 7), "1098:60");
    EXPECT_EQ(screen_attr(80, 25), screen_attr(74, 25));
    EXPECT_EQ(screen_text(1, 24, 8), "last row");
    EXPECT_EQ(screen_text(1, 25, 8), "JOHN DOE");
}

}  // namespace
