/*
 * Checks what delete_record sends to the caller, does to the user file and leaves on display, for
 * declined and confirmed answers. open_at sets up the records and the current one, run feeds the
 * keys, and the in-memory file system logs its operations for the tests to search afterwards.
 * Deleting one of several records goes through a temporary file and ends on a remaining record,
 * while deleting the sole record ends the program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/field_editors.h"
#include "tests/unit/editor_commands_fixture.h"

namespace {

using test::bytes_of;
using test::caller;
using test::Op;

const std::string delete_question =
    "\r\n\r\n\x1b[1;31mAre you sure you want to delete this record? [\x1b[37mY/N\x1b[31m] : ";

const char* const no_users = "There are no users yet.  Please run Kavro first.";

class RecordDeleteTest : public test::EditorCommandTest {};

class Declined : public RecordDeleteTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Declined, NoChangesNothingAndOtherKeysAreIgnoredUnechoed) {
    const char* keys = GetParam();
    open_at(test::three_players(), 2);
    run(delete_record, keys);
    EXPECT_EQ(caller().written, delete_question);
    EXPECT_TRUE(fs.log.empty());
    test::expect_records(fs, test::three_players());
    expect_in_step(2);
}

// In the last case a, carriage return, escape, space and 1 are passed over and the final n gives
// the answer.
INSTANTIATE_TEST_SUITE_P(Keys, Declined, ::testing::Values("N", "n", "a\r\x1b 1n"),
                         [](const auto& test_info) { return std::to_string(test_info.index) + "_declined"; });

// Record numbers start at 1. Deleting 1 shows number 1, which was record 2; deleting 3 leaves no
// successor, so number 2 is shown, still the former record 2.
struct DeleteCase {
    uint32_t deleted;
    const char* keys;
    uint32_t shown;  // the record number afterwards
    size_t former;   // which of the three it is
};

class Deleted : public RecordDeleteTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Deleted, TheRecordLeavesTheFileAndItsSuccessorOrTheNewLastIsShown) {
    const DeleteCase& c = GetParam();
    // Set before the open so that the mode logged for the reopening below can be compared with it.
    rt::file_mode = 66;
    open_at(test::three_players(), c.deleted);
    run(delete_record, c.keys);

    EXPECT_EQ(caller().written, delete_question) << "the answer is not echoed";
    std::vector<UserRecord> left = test::three_players();
    left.erase(left.begin() + c.deleted - 1);
    test::expect_records(fs, left);
    EXPECT_EQ(fs.file_names(), std::vector<std::string>{"users.dat"}) << "no temporary file left";
    EXPECT_EQ(user_file.count(), 2u);
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(test::three_players()[c.former - 1]));
    expect_in_step(c.shown);
    EXPECT_EQ(fs.open_handles(), 2u) << "the session's file and the use's own open";

    // The survivors went to temp.dat, which took the place of users.dat; the user file
    // was then opened again with the open mode of the moment, first for its use.
    const auto created = std::find_if(fs.log.begin(), fs.log.end(), [](const auto& e) { return e.op == Op::create; });
    ASSERT_NE(created, fs.log.end());
    EXPECT_EQ(created->name, "temp.dat");
    EXPECT_EQ(fs.count(Op::replace), 1);
    const auto replaced = std::find_if(fs.log.begin(), fs.log.end(), [](const auto& e) { return e.op == Op::replace; });
    EXPECT_EQ(replaced->name, "temp.dat");
    EXPECT_EQ(replaced->target, "users.dat");
    // Searching from the replace onwards skips opens logged before it, which would say nothing
    // about the new file.
    const auto reopened = std::find_if(replaced, fs.log.end(), [](const auto& e) { return e.op == Op::open; });
    ASSERT_NE(reopened, fs.log.end());
    EXPECT_EQ(reopened->name, "users.dat");
    EXPECT_EQ(reopened->mode, 66);
}

INSTANTIATE_TEST_SUITE_P(Records, Deleted,
                         ::testing::Values(DeleteCase{1, "y", 1, 2}, DeleteCase{2, "Y", 2, 3},
                                           DeleteCase{3, "xy", 2, 2}),
                         [](const auto& test_info) { return "record_" + std::to_string(test_info.param.deleted); });

TEST_F(RecordDeleteTest, DeletingTheOnlyRecordEndsTheGamesPlayersAndTheProgram) {
    open_at({test::three_players()[0]}, 1);
    test::caller_types("y");
    // Run as a program because this delete ends with an exit code instead of going on with another
    // record.
    EXPECT_EQ(rt::run_program(delete_record), 0);

    EXPECT_FALSE(fs.exists("users.dat"));
    EXPECT_FALSE(fs.exists("temp.dat"));
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(caller().written, delete_question + "\x1b[2J" + no_users);
    // The extra space shows that the row is blank right behind the message.
    EXPECT_EQ(test::screen_row_text(1).substr(0, std::string(no_users).size() + 1), std::string(no_users) + " ");
}

}  // namespace
