/*
 * Checks the commands that edit a field of the current record and those that step or jump to
 * another one, against a user file held in memory. A test first calls open_at, which stores the
 * players, loads one record into the global current_record and clears the operation log and the
 * bytes sent. The command then runs on keys typed in advance, and the test compares what the
 * caller was sent, current_record, and the file with its log. Since the log starts empty, an edit
 * must begin it with its lock, and a refused entry must leave it empty. Tables of cases feed the
 * parameterised suites, so a new case is usually one more row.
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
using test::EditorCommandTest;
using test::Op;

// Two blank lines below the command cursor, then light cyan from light grey.
const std::string question_start = "\r\n\r\n\x1b[1;36m";

class FieldEditorTest : public EditorCommandTest {};

// One entry at a text question. The pointer to member lets a single test body serve different
// fields. As an empty `stored` means that nothing changes, a row cannot describe storing an empty
// text.
struct TextFieldCase {
    const char* what;
    void (*command)();
    const char* prompt;
    const char* typed;   // without the Enter
    const char* echoed;  // what the line input takes of it
    const char* stored;  // empty: nothing changes
    rt::Text UserRecord::*field;
};

// Echo and stored text are separate because they differ. The case change shows only in what is
// stored: "mn" is echoed as typed and kept as "MN". The length limit shows in both: "saint
// petersburgh" stops after 15 characters, at "saint petersbur". The byte 0xE9 comes back as a
// period and is stored as one.
const TextFieldCase text_field_cases[] = {
    {"first name upper-cased", edit_first_name, "Enter the users first name : ", "martha jane", "martha jane",
     "MARTHA JANE", &UserRecord::first_name},
    {"first name cut at 30", edit_first_name, "Enter the users first name : ", "abcdefghijklmnopqrstuvwxyz0123456789",
     "abcdefghijklmnopqrstuvwxyz0123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", &UserRecord::first_name},
    {"last name upper-cased, other bytes kept", edit_last_name, "Enter the users last name : ", "o'h-ra 2\xe9",
     "o'h-ra 2.", "O'H-RA 2.", &UserRecord::last_name},
    {"last name cut at 30", edit_last_name, "Enter the users last name : ", "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq",
     "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq", "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ", &UserRecord::last_name},
    {"city as typed", edit_city, "What city is this user calling from : ", "duluth Falls", "duluth Falls",
     "duluth Falls", &UserRecord::city},
    {"city cut at 15", edit_city, "What city is this user calling from : ", "saint petersburgh", "saint petersbur",
     "saint petersbur", &UserRecord::city},
    {"state upper-cased", edit_state, "What state is this user calling from : ", "mn", "mn", "MN", &UserRecord::state},
    {"state cut at 2", edit_state, "What state is this user calling from : ", "gax", "ga", "GA", &UserRecord::state},
    {"empty first name", edit_first_name, "Enter the users first name : ", "", "", "", &UserRecord::first_name},
    {"empty city", edit_city, "What city is this user calling from : ", "", "", "", &UserRecord::city},
    {"empty state", edit_state, "What state is this user calling from : ", "", "", "", &UserRecord::state},
};

class LineEntryFields : public FieldEditorTest, public ::testing::WithParamInterface<TextFieldCase> {};

TEST_P(LineEntryFields, StoreTheirTextAndCarryEverythingElse) {
    const TextFieldCase& c = GetParam();
    open_at(test::three_players(), 2);
    // Copied before the command runs, since the command changes the global current_record itself.
    const UserRecord before = current_record;

    // run also demands that no key is left unread, so the keys beyond a field's limit must be
    // consumed and dropped, not left for the next question.
    run(c.command, std::string(c.typed) + "\r");

    EXPECT_EQ(caller().written, question_start + c.prompt + c.echoed + "\r\n");
    UserRecord expected = before;
    // The new text goes into the copy through the same Text assignment, so the byte comparison
    // below also covers the bytes of the field that lie behind the text.
    if (*c.stored) {
        (expected.*c.field) = c.stored;
        expect_edit_under_lock(2);
    } else {
        EXPECT_TRUE(fs.log.empty()) << "an empty entry writes nothing";
    }
    // Compared as text first so that a mismatch prints both values; the byte comparison after it
    // reports only that something differs.
    EXPECT_EQ((current_record.*c.field).view(), (expected.*c.field).view());
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(expected)) << "every other byte carried";
    expect_in_step(2);
    // Records 1 and 3 must come through untouched, which a store at a wrong offset would break.
    test::expect_records(fs, {test::three_players()[0], expected, test::three_players()[2]});
}

INSTANTIATE_TEST_SUITE_P(Fields, LineEntryFields, ::testing::ValuesIn(text_field_cases),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.what); });

struct ChoiceCase {
    const char* typed;
    char stored;  // 0: nothing changes
};

// A question answered by one letter. The options are listed in the order they are sent, one to a
// line, so reordering them here fails the comparison of the bytes sent.
struct ChoiceField {
    const char* what;
    void (*command)();
    char UserRecord::*field;
    const char* question;
    std::vector<const char*> options;
    std::vector<ChoiceCase> cases;
};

// The refused letters include some that are valid at another question, such as "m" for preference
// and "b" for marital status. "gx" shows that the first key alone decides.
const ChoiceField choice_fields[] = {
    {"preference",
     edit_preference,
     &UserRecord::preference,
     "Please select the sexual preference of this user : ",
     {"S = Straight", "B = Bisexual", "G = Gay"},
     {{"b", 'B'}, {"G", 'G'}, {"s", 'S'}, {"x", 0}, {"", 0}, {"m", 0}, {" ", 0}, {"gx", 'G'}}},
    {"marital status",
     edit_marital_status,
     &UserRecord::marital_status,
     "Please select the marital status of this user : ",
     {"S = Single", "M = Married", "D = Divorced", "W = Widowed"},
     {{"w", 'W'}, {"d", 'D'}, {"S", 'S'}, {"m", 'M'}, {"b", 0}, {"", 0}, {"1", 0}}},
    {"gender",
     edit_gender,
     &UserRecord::gender,
     "Please select the gender of this user : ",
     {"M = Male", "F = Female"},
     {{"m", 'M'}, {"F", 'F'}, {"s", 0}, {"", 0}, {"w", 0}}},
};

// Every letter typed at every choice question.
std::vector<std::pair<const ChoiceField*, ChoiceCase>> choice_cases() {
    // Each question is paired with its own cases only: 8 + 7 + 5 = 20 pairs. The pointers go into
    // choice_fields, which lives as long as the program, so they stay valid while the tests run.
    std::vector<std::pair<const ChoiceField*, ChoiceCase>> list;
    for (const ChoiceField& f : choice_fields)
        for (const ChoiceCase& c : f.cases) list.emplace_back(&f, c);
    return list;
}

class ChoiceFields : public FieldEditorTest,
                     public ::testing::WithParamInterface<std::pair<const ChoiceField*, ChoiceCase>> {};

TEST_P(ChoiceFields, TakeOnlyTheirLettersInEitherCase) {
    const ChoiceField& f = *GetParam().first;
    const ChoiceCase& c = GetParam().second;
    open_at(test::three_players(), 3);
    // A letter outside every set, so that each offered letter is a change.
    current_record.*f.field = '?';
    // Only memory holds the '?'; the file still has the letter that player() gave the record.
    const UserRecord before = current_record;

    run(f.command, std::string(c.typed) + "\r");

    std::string expected_sent = question_start + f.question + "\r\n\r\n\x1b[37m";
    for (const char* option : f.options) expected_sent += std::string(option) + "\r\n";
    // One key is echoed, as typed and not in upper case: "gx" sends "g" while 'G' is stored. For
    // an empty entry substr yields an empty string, leaving just the line end.
    expected_sent += "\r\n\x1b[36m" + std::string(c.typed).substr(0, 1) + "\r\n";
    EXPECT_EQ(caller().written, expected_sent);

    UserRecord expected = before;
    if (c.stored) {
        expected.*f.field = c.stored;
        expect_edit_under_lock(3);
        // Checked only after a store. After a refused letter memory still has '?' where the file
        // has, say, 'S' for preference, so the two would not agree.
        expect_in_step(3);
    } else {
        EXPECT_TRUE(fs.log.empty()) << "nothing is written";
    }
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(expected));
}

INSTANTIATE_TEST_SUITE_P(Letters, ChoiceFields, ::testing::ValuesIn(choice_cases()), [](const auto& test_info) {
    return test::case_name(test_info.index,
                           std::string(test_info.param.first->what) + " typed " + test_info.param.second.typed);
});

struct PointerCase {
    const char* typed;
    const char* echoed;
    bool reset;
};

class MessagePointer : public FieldEditorTest, public ::testing::WithParamInterface<PointerCase> {};

// player() sets the pointer to 1234567, so a reset always shows as a change. Typing "0" is a
// refusal like any other key but Y, not a new value for the pointer.
TEST_P(MessagePointer, IsResetOnYesOnly) {
    const PointerCase& c = GetParam();
    open_at(test::three_players(), 1);
    const UserRecord before = current_record;

    run(reset_message_pointer, std::string(c.typed) + "\r");

    EXPECT_EQ(caller().written,
              question_start + "Do you wish to reset the message pointer to 0 : " + c.echoed + "\r\n");
    UserRecord expected = before;
    if (c.reset) {
        expected.message_pointer.set(0);
        expect_edit_under_lock(1);
        expect_in_step(1);
        // Read from the file's bytes, so a reset made in memory alone would not pass.
        EXPECT_EQ(stored(1).message_pointer.get(), 0);
    } else {
        EXPECT_TRUE(fs.log.empty());
    }
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(expected));
}

INSTANTIATE_TEST_SUITE_P(Answers, MessagePointer,
                         ::testing::Values(PointerCase{"Y", "Y", true}, PointerCase{"y", "y", true},
                                           // no more than one key is taken
                                           PointerCase{"yes", "y", true}, PointerCase{"N", "N", false},
                                           PointerCase{"", "", false}, PointerCase{"1", "1", false},
                                           PointerCase{"0", "0", false}),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.typed); });

// Calls the update directly, without keys or a question. Record 4 must be written at 3 *
// user_record_size, and the file must then stand at 4 * user_record_size, just behind it.
TEST_F(FieldEditorTest, AnUpdateWritesTheRecordWhereItCameFromAndReadsItBack) {
    open_at(test::five_players(), 4);
    update_current_record([](UserRecord& r) { r.city = "Ely"; });
    expect_edit_under_lock(4);
    expect_in_step(4);
    EXPECT_EQ(stored(4).city.view(), "Ely");
    EXPECT_TRUE(bytes_of(stored(3)) == bytes_of(test::five_players()[2]));
    EXPECT_TRUE(bytes_of(stored(5)) == bytes_of(test::five_players()[4]));
    // A store past the end would have made the file longer.
    EXPECT_EQ(fs.contents("users.dat")->size(), 5u * user_record_size);
}

// Light red from light grey, then the pause prompt: blue brackets around a white PAUSE.
const std::string pause_bytes = "\x1b[34m[\x1b[37mPAUSE\x1b[34m]\x1b[37m";

// Both record numbers count from 1. At either end `from` equals `to`, and a message is expected.
struct StepCase {
    const char* what;
    void (*command)();
    uint32_t from, to;
    const char* message;  // nullptr: no message
};

class Stepping : public FieldEditorTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Stepping, MovesOneRecordAndStopsAtEitherEndWithAPause) {
    const StepCase& c = GetParam();
    open_at(test::three_players(), c.from);
    // At either end the pause takes every key typed ahead.
    run(c.command, c.message ? "abc" : "");
    if (c.message) {
        EXPECT_EQ(caller().written, std::string("\r\n\r\n\x1b[1;31m") + c.message + "\r\n\r\n" + pause_bytes);
        // A refused step must not even read the record again; handle_position then falls back on
        // the position that open_at noted.
        EXPECT_EQ(fs.count(Op::read), 0);
        EXPECT_EQ(fs.count(Op::write), 0);
    } else {
        // A step that succeeds sends nothing itself.
        EXPECT_EQ(caller().written, "");
    }
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(test::three_players()[c.to - 1]));
    expect_in_step(c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Stepping,
    ::testing::Values(StepCase{"next from 1", next_record, 1, 2, nullptr},
                      StepCase{"next from 2", next_record, 2, 3, nullptr},
                      StepCase{"previous from 3", previous_record, 3, 2, nullptr},
                      StepCase{"previous from 2", previous_record, 2, 1, nullptr},
                      StepCase{"next at the last", next_record, 3, 3, "This is the last user record."},
                      StepCase{"previous at the first", previous_record, 1, 1, "This is the first user record."}),
    [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.what); });

// With a single record the first is also the last, so both commands must refuse to move. The
// parameter is the command itself.
class OneRecord : public FieldEditorTest, public ::testing::WithParamInterface<void (*)()> {};

TEST_P(OneRecord, BothEndsAnswer) {
    void (*command)() = GetParam();
    open_at({test::three_players()[1]}, 1);
    run(command, "x");
    // Only the end is compared because the two commands send different messages; the Stepping
    // cases check those in full.
    EXPECT_TRUE(caller().written.ends_with(pause_bytes));
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(test::three_players()[1]));
    expect_in_step(1);
}

INSTANTIATE_TEST_SUITE_P(Commands, OneRecord, ::testing::Values(next_record, previous_record),
                         [](const auto& test_info) { return std::string(test_info.index == 0 ? "next" : "previous"); });

struct JumpCase {
    const char* typed;
    const char* echoed;
    uint32_t shown;  // the record shown afterwards; 2 is where the jump starts
};

// Leading spaces, a plus sign and leading zeros are accepted; trailing spaces, letters and a space
// after the sign are not. Entry stops at five characters, so "123456" becomes 12345, still beyond
// the five records. 65537 and 65538 would turn into 1 and 2 if cut to 16 bits.
const JumpCase jump_cases[] = {
    {"3", "3", 3},         {"5", "5", 5},         {"1", "1", 1},          {" +3", " +3", 3},
    {"  4", "  4", 4},     {"-0004", "-0004", 2}, {"00004", "00004", 4},  {"+5", "+5", 5},
    {"0", "0", 2},         {"-2", "-2", 2},       {"6", "6", 2},          {"abc", "abc", 2},
    {"65537", "65537", 2}, {"65538", "65538", 2}, {"99999", "99999", 2},  {"3x", "3x", 2},
    {"3 ", "3 ", 2},       {"", "", 2},           {" ", " ", 2},          {"+", "+", 2},
    {"- 3", "- 3", 2},     {"3.0", "3.0", 2},     {"123456", "12345", 2},
};

class Jump : public FieldEditorTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(Jump, TakesAWholeNumberWithinTheFile) {
    const JumpCase& c = GetParam();
    open_at(test::five_players(), 2);
    run(jump_to_record, std::string(c.typed) + "\r");
    EXPECT_EQ(caller().written, question_start + "Jump to which record : " + c.echoed + "\r\n");
    EXPECT_TRUE(bytes_of(current_record) == bytes_of(test::five_players()[c.shown - 1]));
    expect_in_step(c.shown);
    EXPECT_EQ(fs.count(Op::write), 0);
    // No row names record 2 as its target, so 2 here means the entry was refused. The read count
    // matters for 65538: cut to 16 bits it would load record 2 again, and the checks on the record
    // shown would still pass.
    if (c.shown == 2) {
        EXPECT_EQ(fs.count(Op::read), 0) << "nothing is read";
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, Jump, ::testing::ValuesIn(jump_cases),
                         [](const auto& test_info) { return test::case_name(test_info.index, test_info.param.typed); });

}  // namespace
