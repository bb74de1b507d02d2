#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/field_editors.h"
#include "editor/record_browser.h"
#include "tests/unit/editor_commands_fixture.h"

// The user file as other nodes and damaged records leave it: another node's writes, a node
// that holds the file while this one deletes, length bytes past a field, control bytes in
// stored texts.
namespace {

using pc::backend::LockKind;
using test::bytes_of;
using test::caller;
using test::file_of;
using test::Op;

constexpr uint64_t use_byte = uint64_t{1} << 40;
const std::string pause_bytes = "\x1b[34m[\x1b[37mPAUSE\x1b[34m]\x1b[37m";

class SharedFileTest : public test::EditorCommandTest {
protected:
    // The record screen for the current record, as the caller receives it.
    std::string drawn() {
        fs.put("kv1.dat", "\x1b[2J\x1b[1;32mKAVRO\x07 USER EDITOR\r\n");
        rt::assign(screen_file, "kv1.dat");
        caller().written.clear();
        EXPECT_EQ(rt::run_program(draw_record), 0);
        return caller().written;
    }
};

struct EditCase {
    const char* what;
    void (*command)();
    const char* keys;
};

class OtherNodeEdits : public SharedFileTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(OtherNodeEdits, AnEditKeepsWhatAnotherNodeWroteToTheRecordsOtherFieldsMeanwhile) {
    open_at(test::three_players(), 2);
    // Another node saves record 2's state and record 3 after this one read record 2.
    std::vector<UserRecord> theirs = test::three_players();
    theirs[1].state = "ND";
    theirs[2].city = "Minot";
    fs.put("users.dat", file_of(theirs));

    run(GetParam().command, GetParam().keys);
    EXPECT_EQ(fs.identity_lookups, 1) << "one check that users.dat is still the file the edit writes";
    EXPECT_EQ(stored(2).state.view(), "ND") << "the other node's change stays";
    EXPECT_TRUE(bytes_of(stored(3)) == bytes_of(theirs[2]));
    EXPECT_FALSE(bytes_of(stored(2)) == bytes_of(theirs[1])) << "and ours lands";
    expect_in_step(2);
    EXPECT_EQ(current_record.state.view(), "ND") << "the screen shows the record as it is now";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, OtherNodeEdits,
    ::testing::Values(EditCase{"city", edit_city, "Fargo\r"}, EditCase{"first_name", edit_first_name, "ada\r"},
                      EditCase{"gender", edit_gender, "m\r"}, EditCase{"message_pointer", reset_message_pointer, "y\r"},
                      EditCase{"date", edit_last_call, "010295\r"}, EditCase{"alias", edit_alias, "Heron\r"}),
    [](const auto& test_info) { return std::string(test_info.param.what); });

class RecordHeldElsewhere : public SharedFileTest, public ::testing::WithParamInterface<EditCase> {};

// Another node holds record 2 past the lock wait (stopped in the middle of its write): the
// edit is left, the caller is told on the prompt row and the door goes on.
TEST_P(RecordHeldElsewhere, AnEditThatCannotHaveTheRecordSaysSoAndChangesNothing) {
    open_at(test::three_players(), 2);
    fs.hold_lock("users.dat", user_record_size, user_record_size, LockKind::exclusive);
    run(GetParam().command, std::string(GetParam().keys) + " ");
    const std::string told = "\r\n\r\n\x1b[31mThat record is in use on another node; try again.\r\n\r\n" + pause_bytes;
    ASSERT_GE(caller().written.size(), told.size());
    EXPECT_EQ(caller().written.substr(caller().written.size() - told.size()), told);
    test::expect_records(fs, test::three_players());
    expect_in_step(2);
    EXPECT_EQ(fs.count(Op::write), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RecordHeldElsewhere,
    ::testing::Values(EditCase{"city", edit_city, "Fargo\r"}, EditCase{"first_name", edit_first_name, "ada\r"},
                      EditCase{"gender", edit_gender, "m\r"}, EditCase{"message_pointer", reset_message_pointer, "y\r"},
                      EditCase{"date", edit_last_call, "010295\r"}, EditCase{"alias", edit_alias, "Heron\r"}),
    [](const auto& test_info) { return std::string(test_info.param.what); });

TEST_F(SharedFileTest, ADeleteWhileAnotherNodeHasTheFileIsRefusedAndChangesNothing) {
    open_at(test::three_players(), 2);
    fs.hold_lock("users.dat", use_byte, 1, LockKind::shared);
    run(delete_record, "y ");
    EXPECT_EQ(caller().written,
              "\r\n\r\n\x1b[1;31mAre you sure you want to delete this record? [\x1b[37mY/N\x1b[31m] : "
              "\r\n\r\nThe user file is in use on another node; try again later.\r\n\r\n" +
                  pause_bytes);
    test::expect_records(fs, test::three_players());
    EXPECT_EQ(fs.file_names(), std::vector<std::string>{"users.dat"});
    EXPECT_EQ(fs.count(Op::create), 0);
    expect_in_step(2);

    // The other node gone, the delete runs.
    fs.release_held_locks();
    run(delete_record, "y");
    test::expect_records(fs, {test::three_players()[0], test::three_players()[2]});
}

class DamagedAlias : public SharedFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedAlias, ALengthBytePastTheAliasFieldCountsAsItsCapacity) {
    std::vector<UserRecord> players = test::three_players();
    // Fourteen letters, then the bytes of the next fields, which are no part of the alias.
    players[1].alias = "Abcdefghijklmn";
    players[2].alias = "Zyxwvutsrqponm";
    for (UserRecord* r : {&players[1], &players[2]}) r->alias.length = static_cast<uint8_t>(GetParam());
    open_at(players, 2);

    const std::string screen = drawn();
    EXPECT_NE(screen.find("\x1b[7;18fAbcdefghijklmn\x1b[8;18f"), std::string::npos) << "fourteen characters";
    EXPECT_EQ(test::screen_text(18, 7, 16), "Abcdefghijklmn  ");

    // The same letters in other case: no scan, the new case stored.
    caller().written.clear();
    fs.log.clear();
    run(edit_alias, "ABCDEFGHIJKLMN\r");
    EXPECT_EQ(stored(2).alias.view(), "ABCDEFGHIJKLMN");
    EXPECT_EQ(stored(2).alias.length, 14);

    // Record 3's damaged alias takes part in the scan as its fourteen letters.
    caller().written.clear();
    run(edit_alias, "zyxwvutsrqponm\r ");
    EXPECT_NE(caller().written.find("That alias is already in use."), std::string::npos);
    EXPECT_EQ(stored(2).alias.view(), "ABCDEFGHIJKLMN");
}

INSTANTIATE_TEST_SUITE_P(LengthBytes, DamagedAlias, ::testing::Values(15, 16, 100, 254, 255));

TEST_F(SharedFileTest, ControlBytesOfStoredTextsReachTheScreensAsDots) {
    std::vector<UserRecord> damaged = test::three_players();
    UserRecord& r = damaged[1];
    r.first_name = "Ann\x1b]52;c;cm0gLXJmIC8=\x07";  // writes the caller's clipboard
    r.last_name = "Le\x1b[6n\x1b[c\x7f";             // makes the terminal answer
    r.alias =
        "\x1b"
        "cReset\x1b[2J";            // resets it
    r.city = "Du\x07luth\tMN\x9b";  // bytes 128-255 are glyphs
    r.state = "\r\n";
    std::vector<UserRecord> dotted = damaged;
    for (UserRecord* d : {&dotted[1]})
        for (rt::Text* t : {&d->first_name, &d->last_name, &d->city, &d->state})
            for (size_t i = 0; i < t->size(); ++i)
                if (static_cast<uint8_t>(t->chars[i]) < 32 || t->chars[i] == 127) t->chars[i] = '.';
    dotted[1].alias = ".cReset.[2J";

    open_at(dotted, 2);
    const std::string expected = drawn();
    const std::string local = test::screen_row_text(4) + test::screen_row_text(5) + test::screen_row_text(7);
    open_at(damaged, 2);
    const std::string shown = drawn();
    EXPECT_EQ(shown, expected) << "every other byte as before";
    EXPECT_NE(shown.find("Ann.]52;c;cm0gLXJmIC8=."), std::string::npos);
    EXPECT_NE(shown.find("Du.luth.MN\x9b"), std::string::npos);
    EXPECT_NE(shown.find("\x07 USER"), std::string::npos) << "the screen file is sent as it stands";
    EXPECT_EQ(test::screen_row_text(4) + test::screen_row_text(5) + test::screen_row_text(7), local);
}

}  // namespace
