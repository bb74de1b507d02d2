/*
 * Drives `edit_last_call` with a caller's keys and checks the stored date, the bytes sent and the
 * resulting screen. Each test opens the user file on a record through the shared fixture, runs the
 * command until it returns, then compares record and file with what the keys should have produced.
 * The table cases cover which dates are accepted and how Backspace moves between the parts; the
 * later tests pin down the exact redrawing. Six digits are typed as month, day and year, and Enter
 * stores them only when all are present and form an accepted date.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/field_editors.h"
#include "runtime/console.h"
#include "tests/support/case_names.h"
#include "tests/unit/editor_commands_fixture.h"

namespace {

using test::bytes_of;
using test::caller;
using test::Op;

// The question goes out two lines below the command cursor at row 13; the template stands
// on the row after it.
constexpr int date_row = 16;

// Bold from `1;36` is still on when 31 is sent, so the slashes are light red (0x0C). The last
// sequence returns the cursor to column 1, where the first digit goes.
const std::string date_question =
    "\r\n\r\n\x1b[1;36mPlease enter the date of this user's last call below : \r\n"
    "\x1b[31m  /  /\x1b[16;1f";

class DateEntryTest : public test::EditorCommandTest {};

struct DateCase {
    const char* what;
    const char* keys;
    int month, day, year;  // 0: the record is left alone
};

// Two-digit years fall in the 1900s and are accepted from 50 to 99. Backspace at the start of an
// empty part removes the last digit of the part before: `12\b03195` loses the 2, takes 0 in its
// place and ends as 10/31/95. In the last case the string is split because a 5 directly after
// `\x1b` would be read as part of the hex escape.
const DateCase date_cases[] = {
    {"a full date", "123195\r", 12, 31, 1995},
    {"29 February, no leap-year test", "022995\r", 2, 29, 1995},
    {"31 October", "103195\r", 10, 31, 1995},
    {"30 April", "043095\r", 4, 30, 1995},
    {"the earliest year", "010150\r", 1, 1, 1950},
    {"the latest year", "123199\r", 12, 31, 1999},
    {"31 April", "043195\r", 0, 0, 0},
    {"30 February", "023095\r", 0, 0, 0},
    {"31 November", "113195\r", 0, 0, 0},
    {"31 June", "063195\r", 0, 0, 0},
    {"31 September", "093195\r", 0, 0, 0},
    {"1949", "010149\r", 0, 0, 0},
    {"month 13", "130195\r", 0, 0, 0},
    {"month 0", "000195\r", 0, 0, 0},
    {"day 0", "120095\r", 0, 0, 0},
    {"day 32", "013295\r", 0, 0, 0},
    {"Enter after three digits", "123\r", 0, 0, 0},
    {"Enter at once", "\r", 0, 0, 0},
    {"Enter one digit short", "12319\r", 0, 0, 0},
    {"Backspace at the empty day part takes the month's second digit", "12\b03195\r", 10, 31, 1995},
    {"Backspace in a part", "1\b123195\r", 12, 31, 1995},
    {"Backspace at column 1 does nothing", "\b\b1\b\b123195\r", 12, 31, 1995},
    {"Backspace at the empty year part takes the day's second digit", "1231\b0\b\b0195\r", 12, 1, 1995},
    {"Backspace over the last year digit", "123199\b5\r", 12, 31, 1995},
    {"walking all the way back", "123195\b\b\b\b\b\b\b071595\r", 7, 15, 1995},
    {"digits after the last are ignored", "1231957\r", 12, 31, 1995},
    {"other keys are ignored",
     "1a2/3 1-9\x1b"
     "5\r",
     12, 31, 1995},
};

class KeySequences : public DateEntryTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(KeySequences, StoreOnlyAValidDateTypedInFull) {
    const DateCase& c = GetParam();
    open_at(test::three_players(), 2);
    const UserRecord before = current_record;

    run(edit_last_call, c.keys);

    // Starting from a copy of the old record means the comparison covers every byte, so an edit
    // that disturbed any other field would fail.
    UserRecord expected = before;
    if (c.month) {
        expected.last_call_month.set(static_cast<uint16_t>(c.month));
        expected.last_call_day.set(static_cast<uint16_t>(c.day));
        expected.last_call_year.set(static_cast<uint16_t>(c.year));
        expect_edit_under_lock(2);
        expect_in_step(2);
    } else {
        // `open_at` empties the log, so an abandoned entry may not even lock or reread the record.
        EXPECT_TRUE(fs.log.empty()) << "nothing is written";
    }
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(expected));
    EXPECT_TRUE(bytes_of(stored(2)) == bytes_of(expected));
}

// GoogleTest does not take spaces or commas in test names, so the descriptions go through
// `case_name` along with their index.
INSTANTIATE_TEST_SUITE_P(Dates, KeySequences, ::testing::ValuesIn(date_cases),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.what); });

TEST_F(DateEntryTest, DigitsFollowTheTemplateAndSkipItsSlashes) {
    open_at(test::three_players(), 1);
    run(edit_last_call, "123195\r");
    // After the second digit of month and day the cursor jumps over the slash, to columns 4 and 7.
    // The slashes are not sent again, and no move follows the last digit.
    EXPECT_EQ(caller().written, date_question + "\x1b[36m12\x1b[16;4f31\x1b[16;7f95");
    EXPECT_EQ(test::screen_text(1, date_row, 9), "12/31/95 ");
    for (int col = 1; col <= 8; ++col) {
        const bool slash = col == 3 || col == 6;
        EXPECT_EQ(test::screen_attr(col, date_row), slash ? 0x0C : 0x0B) << "column " << col;
    }
    EXPECT_EQ(rt::where_x(), 9);
    EXPECT_EQ(rt::where_y(), date_row);
}

TEST_F(DateEntryTest, BackspaceAtTheDayPartRedrawsTheMonthAndLeavesTheCursorInColumnTwo) {
    open_at(test::three_players(), 1);
    run(edit_last_call, "12\b0\r");  // the 0 lands where the 2 was
    // Backspace at column 4 blanks both month columns, returns to column 1 and rewrites the
    // remaining 1, which leaves the cursor in column 2. The 0 then completes the month as 10 and
    // the cursor jumps to column 4 again.
    EXPECT_EQ(caller().written, date_question + "\x1b[36m12\x1b[16;4f" + "\x1b[16;1f  \x1b[16;1f1" + "0\x1b[16;4f");
    EXPECT_EQ(test::screen_text(1, date_row, 6), "10/  /");
    EXPECT_EQ(rt::where_x(), 4);
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(test::three_players()[0])) << "abandoned at column 4";
}

// The keys build 12/31, then take everything back with one 9 typed on the way. Each Backspace
// blanks the two columns of a part and rewrites the digit that is left, if there is one, so the
// slashes are never touched.
TEST_F(DateEntryTest, BackspaceInsideAPartWipesItAndRewritesWhatIsLeft) {
    open_at(test::three_players(), 1);
    run(edit_last_call, "1231\b\b9\b\b\b\r");
    EXPECT_EQ(caller().written, date_question +
                                    "\x1b[36m12\x1b[16;4f31\x1b[16;7f"
                                    "\x1b[16;4f  \x1b[16;4f3"  // the empty year part gives back the day's 1
                                    "\x1b[16;4f  \x1b[16;4f"   // the day's 3 goes
                                    "9"                        // and comes back as a 9
                                    "\x1b[16;4f  \x1b[16;4f"   // which goes again
                                    "\x1b[16;1f  \x1b[16;1f1"  // the empty day part gives back the month's 2
                                    "\x1b[16;1f  \x1b[16;1f"   // and the month's 1 goes
    );
    EXPECT_EQ(test::screen_text(1, date_row, 6), "  /  /");
    // Enter is pressed with no digits left, which abandons the entry just as Enter at once does.
    EXPECT_EQ(rt::where_x(), 1);
    EXPECT_TRUE(fs.log.empty());
}

}  // namespace
