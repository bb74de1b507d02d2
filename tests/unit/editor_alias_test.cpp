/*
 * Runs edit_alias on a user file of three records held in memory and checks the caller's screen,
 * the logged file operations and the records afterwards. A test opens a session at one record with
 * open_at, hands the typed keys to run, then reads fs.log, which holds only what the edit itself
 * did. Four outcomes are covered: a blank entry touches no file, a change of case is written
 * without a scan, a new alias is scanned for and stored, and a taken one is refused with the old
 * alias kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/field_editors.h"
#include "tests/support/case_names.h"
#include "tests/unit/editor_commands_fixture.h"

namespace {

using test::bytes_of;
using test::caller;
using test::Op;

// Sent before any key is read. Expected output is this text, then the typed keys echoed as they
// came, trailing spaces included, then a line break.
const std::string alias_prompt =
    "\r\n\r\n\x1b[1;31mWARNING: Altering alias will make it so user can not access private\r\n"
    "E-Mail to their old alias.\r\n\r\n\x1b[36mEnter the users alias name : ";

const std::string in_use_message =
    "\r\n\r\n\x1b[32mThat alias is already in use.\r\n"
    "\x1b[34m[\x1b[37mPAUSE\x1b[34m]\x1b[37m";

class AliasTest : public test::EditorCommandTest {
protected:
    // Keeps the order of the log, so in a scanning edit entry 0 is the scan's open and entry 1 the
    // session's.
    std::vector<test::MemoryFileSystem::Operation> opens() const {
        std::vector<test::MemoryFileSystem::Operation> list;
        for (const auto& e : fs.log)
            if (e.op == Op::open) list.push_back(e);
        return list;
    }
    // Bytes read on a handle.
    uint64_t bytes_read(int handle) const {
        // Adds up what the reads delivered, so the total does not depend on how many reads the
        // scan is split into.
        uint64_t bytes = 0;
        for (const auto& e : fs.log)
            if (e.op == Op::read && e.handle == handle) bytes += e.done;
        return bytes;
    }
    // The scan opens the user file afresh and reads it (a few records: in one piece), then
    // opens it once more for the session, in which the write-back reads the one record.
    void expect_scan_of_whole_file(uint64_t records) {
        const auto list = opens();
        // An assertion that stops here, because the entries are indexed below. It does not stop
        // the calling test, which goes on with its own checks.
        ASSERT_EQ(list.size(), 2u);
        for (const auto& open : list) {
            EXPECT_EQ(open.name, "users.dat");
            EXPECT_EQ(open.mode, rt::file_mode) << "with the open mode of the moment";
        }
        EXPECT_EQ(bytes_read(list[0].handle), records * user_record_size);
        EXPECT_EQ(bytes_read(list[1].handle), user_record_size) << "the read-back only";
        for (const auto& e : fs.log) {
            if (e.op == Op::write) {
                EXPECT_EQ(e.handle, list[1].handle) << "written back on the session's open";
            }
        }
        EXPECT_EQ(fs.open_handles(), 2u) << "the scan reuses the user file; the use keeps its own";
    }
};

class OnlySpaces : public AliasTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OnlySpaces, AnEntryOfOnlySpacesChangesNothing) {
    const char* typed = GetParam();
    open_at(test::three_players(), 2);
    run(edit_alias, std::string(typed) + "\r");
    EXPECT_EQ(caller().written, alias_prompt + typed + "\r\n");
    EXPECT_TRUE(fs.log.empty()) << "no scan and no write";
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(test::three_players()[1]));
}

// The number in a test name is the index of the entry, not its count of spaces: the longest entry
// is named 2_spaces.
INSTANTIATE_TEST_SUITE_P(Entries, OnlySpaces, ::testing::Values("", " ", "              "),
                         [](const auto& test_info) { return std::to_string(test_info.index) + "_spaces"; });

// Record 2 already holds "Gravel", so "GRAVEL  " differs only in case and trailing spaces and
// cannot newly clash with another record. The echo keeps both spaces while the stored alias loses
// them.
TEST_F(AliasTest, TheSameLettersInOtherCaseAreStoredWithoutAScan) {
    open_at(test::three_players(), 2);
    run(edit_alias, "GRAVEL  \r");
    EXPECT_EQ(caller().written, alias_prompt + "GRAVEL  \r\n");

    EXPECT_EQ(current_record.alias.view(), "GRAVEL");
    ASSERT_EQ(file_operations().size(), 6u) << "the record read again and written back: no other record is read";
    expect_edit_under_lock(2, 0);
    expect_in_step(2);
    // Comparing the whole record, not just the alias, also catches an edit that disturbs another
    // field.
    UserRecord expected = test::three_players()[1];
    expected.alias = "GRAVEL";
    EXPECT_TRUE(bytes_of(stored(2)) == bytes_of(expected));
}

struct NewAlias {
    const char* typed;
    const char* stored;
};

class NewAliases : public AliasTest, public ::testing::WithParamInterface<NewAlias> {};

TEST_P(NewAliases, ANewAliasIsCheckedAgainstEveryRecordAndStoredAsTyped) {
    const NewAlias& c = GetParam();
    // Both opens are later compared with this value, so an edit that used a fixed mode of its own
    // would show up.
    rt::file_mode = 66;
    open_at(test::three_players(), 3);
    run(edit_alias, std::string(c.typed) + "\r");

    EXPECT_EQ(current_record.alias.view(), c.stored);
    expect_scan_of_whole_file(3);
    // The scan reads through scratch_record, which ends up holding the last record compared. Here
    // that is record 3, the one being edited, so the scan does not leave it out.
    EXPECT_TRUE(bytes_of(scratch_record) == bytes_of(test::three_players()[2])) << "every record took part";
    expect_edit_under_lock(3, 0);
    expect_in_step(3);
    UserRecord expected = test::three_players()[2];
    expected.alias = c.stored;
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(expected));
    EXPECT_TRUE(bytes_of(stored(1)) == bytes_of(test::three_players()[0]));
    EXPECT_TRUE(bytes_of(stored(2)) == bytes_of(test::three_players()[1]));
}

// The file holds Nightjar, Gravel and Pilgrim. An alias is taken only when its whole text matches
// after trailing spaces are cut: "Pilgrims" is free beside "Pilgrim", and "nightjar" with a tab
// beside "Nightjar".
INSTANTIATE_TEST_SUITE_P(Entries, NewAliases,
                         ::testing::Values(NewAlias{"Heron", "Heron"},
                                           NewAlias{"  Gravel", "  Gravel"},       // leading spaces count
                                           NewAlias{"Grav el", "Grav el"},         // so do inner ones
                                           NewAlias{"Pilgrims   ", "Pilgrims"},    // trailing ones go
                                           NewAlias{"nightjar\t", "nightjar\t"}),  // only spaces are trailing
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.typed); });

struct TakenAlias {
    const char* typed;
    uint32_t holder;  // the scan stops at the record that holds it
};

class TakenAliases : public AliasTest, public ::testing::WithParamInterface<TakenAlias> {};

TEST_P(TakenAliases, AnAliasAnotherRecordHoldsInAnyCaseIsRefusedAndTheRecordWrittenBack) {
    const TakenAlias& c = GetParam();
    open_at(test::three_players(), 3);
    run(edit_alias, std::string(c.typed) + "\r" + "zz");  // the pause takes both keys

    EXPECT_EQ(caller().written, alias_prompt + c.typed + "\r\n" + in_use_message);
    EXPECT_EQ(current_record.alias.view(), "Pilgrim");
    // All three records are read even when the holder is the first, since the file comes in one
    // piece. The byte count therefore cannot tell where the comparison stopped; scratch_record
    // does.
    expect_scan_of_whole_file(3);
    EXPECT_TRUE(bytes_of(scratch_record) == bytes_of(test::three_players()[c.holder - 1]))
        << "the scan stopped at the holder";
    expect_edit_under_lock(3, 0);
    expect_in_step(3);
    // A refusal still writes the record back, with its old alias, so the file must equal the one
    // it started from.
    test::expect_records(fs, test::three_players());
}

INSTANTIATE_TEST_SUITE_P(Entries, TakenAliases,
                         ::testing::Values(TakenAlias{"gRAVEL", 2}, TakenAlias{"GRAVEL", 2}, TakenAlias{"Gravel", 2},
                                           TakenAlias{"nightjar", 1}, TakenAlias{"NIGHTJAR ", 1}),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.typed); });

TEST_F(AliasTest, TextAfterTheLengthDoesNotTakePartInTheComparison) {
    std::vector<UserRecord> players = test::three_players();
    // Same alias text, different leftovers of longer ones behind it.
    players[0].alias = "Longer alias";
    // The shorter text covers only the first four characters of "Longer alias", leaving "er alias"
    // behind "Wren". Typing "WREN" must still find it, which a comparison of the whole field would
    // miss.
    players[0].alias = "Wren";
    open_at(players, 2);
    run(edit_alias, "WREN\rk");
    EXPECT_TRUE(caller().written.ends_with(in_use_message));
    EXPECT_EQ(current_record.alias.view(), "Gravel");
}

}  // namespace
