/*
 * Checks the program that rewrites a user file of 1066-byte records as one of 1070-byte records.
 * The tests put records into an in-memory file system, run the program on a test machine, and
 * compare the files, exit code, screen and logs with what they expect. The expected bytes come
 * from a separate mapping written out here, so a slip in convert_record cannot confirm itself. The
 * file system also logs its operations, which lets the tests check their order. Where the program
 * refuses a file or an operation fails, users.dat must come through unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"
#include "tests/unit/tools_players.h"
#include "tools/convert_main.h"

namespace {

using Op = test::MemoryFileSystem::Op;

// An old record with a byte of its own everywhere, so that each byte of the new record
// shows where it came from; the texts' length bytes are set, and bytes follow them.
std::string old_record(uint8_t seed, uint8_t city_length = 6, uint8_t state_length = 2) {
    std::string b(1066, '\0');
    // Seven has no factor in common with 256, so the values run through all 256 bytes before they
    // repeat. A field carried four bytes off its place would differ by 28, modulo 256, in each
    // byte of the pattern.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    b[0] = 6;    // first_name
    b[256] = 8;  // last_name
    b[512] = 8;  // alias
    b[529] = static_cast<char>(city_length);
    b[785] = static_cast<char>(state_length);
    return b;
}

// The mapping, byte by byte: every field carried at its offset (city and state with the
// bytes after their texts), the message pointer and the appended block zero.
std::string converted(const std::string& o) {
    std::string n(1070, '\0');
    // The range is half open and uses one offset for both sides: carry(527, 529) copies bytes 527
    // and 528. Ranges that no call names, 1060 to 1063 and 1066 to 1069, keep the zeros the string
    // was made with.
    const auto carry = [&](size_t from, size_t to) { std::copy(o.begin() + from, o.begin() + to, n.begin() + from); };
    carry(0, 527);      // first_name, last_name, alias
    carry(527, 529);    // gender, preference
    carry(529, 785);    // city
    carry(785, 1041);   // state
    carry(1041, 1049);  // the last-call group
    carry(1049, 1057);  // opaque_group
    carry(1057, 1060);  // opaque_byte_1, marital_status, opaque_byte_2
    carry(1064, 1066);  // opaque_word
    return n;
}

// Seeds go up by 10h a record, so neighbours differ and a swapped pair shows. The cast wraps the
// seed at 256, so the seventeenth record equals the first.
std::string old_file(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += old_record(static_cast<uint8_t>(0x10 * (i + 1)));
    return s;
}

// Uses the same seeds as old_file, so record i here is what record i there must become when both
// are given the same count.
std::string new_file(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += converted(old_record(static_cast<uint8_t>(0x10 * (i + 1))));
    return s;
}

const std::string zero_lines = "0\r\n0\r\n";

// The file system is a member handed to the machine by address, so a test can look into it after a
// run. start() stands apart from SetUp so that a test with a table of cases can give each case an
// empty disk and a new machine.
class Convert : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void start() {
        fs = test::MemoryFileSystem{};
        test::start_test_machine({}, &fs);
        rt::exit_proc = nullptr;
    }
    static bool screen_blank() {
        for (int r = 1; r <= 25; ++r)
            if (test::screen_row_text(r) != std::string(80, ' ')) return false;
        return true;
    }
    test::MemoryFileSystem fs;
};

TEST_F(Convert, EveryFieldMapsByTheTable) {
    const struct {
        uint8_t seed, city_length, state_length;
    } cases[] = {{0x00, 6, 2}, {0x5C, 0, 0}, {0xFF, 255, 255}, {0x31, 15, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << int{c.seed} << " city " << int{c.city_length});
        const std::string o = old_record(c.seed, c.city_length, c.state_length);
        // Guards the test itself: if these four bytes were zero already, a plain copy would pass
        // for a cleared message pointer. With seed 0 the first of them is 1060 * 7 = 7420, which
        // is 252 in a byte.
        ASSERT_NE(o.substr(1060, 4), std::string(4, '\0')) << "a dropped block that is not zero";
        OldUserRecord old;
        std::memcpy(static_cast<void*>(&old), o.data(), o.size());
        UserRecord r;
        // With EEh everywhere, a byte that convert_record leaves unwritten shows up as a
        // difference, above all in the two places that must be zero.
        std::memset(static_cast<void*>(&r), 0xEE, sizeof r);  // whatever the record held before
        convert_record(old, r);
        const std::string n(reinterpret_cast<const char*>(&r), sizeof r);
        const std::string want = converted(o);
        for (size_t i = 0; i < n.size(); ++i) ASSERT_EQ(int(uint8_t(n[i])), int(uint8_t(want[i]))) << "byte " << i;
        EXPECT_EQ(r.message_pointer.get(), 0);
        EXPECT_EQ(n.substr(1064, 2), o.substr(1064, 2)) << "opaque_word";
        // substr runs to the end of the record, so this also pins its size at 1066 + 4 = 1070
        // bytes.
        EXPECT_EQ(n.substr(1066), std::string(4, '\0'));
    }
}

TEST_F(Convert, TwoOldRecordsBecomeTwoNewOnesAndOldDatKeepsTheFile) {
    fs.put("users.dat", old_file(2));
    fs.put("messages.dat", "17\r\n4\r\nsome mail\r\n");
    ASSERT_EQ(fs.contents("users.dat")->size(), 2132u);
    EXPECT_EQ(rt::run_program(convert_program), 0);
    ASSERT_EQ(fs.contents("users.dat")->size(), 2140u);
    EXPECT_EQ(fs.contents("users.dat"), new_file(2));
    EXPECT_EQ(fs.contents("old.dat"), old_file(2));
    EXPECT_EQ(fs.contents("messages.dat"), zero_lines);
    EXPECT_EQ(fs.file_names(), (std::vector<std::string>{"messages.dat", "old.dat", "users.dat"}));
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_TRUE(screen_blank()) << "convert writes nothing on the screen";
    EXPECT_EQ(
        test::machine().run_record.lines,
        std::vector<std::string>{"users.dat converted to the current layout, players: 2; the previous file is old.dat"})
        << "its account, for a log of the run";
}

TEST_F(Convert, RecordsKeepTheirOrderAcrossManyBufferFills) {
    fs.put("users.dat", old_file(140));
    EXPECT_EQ(rt::run_program(convert_program), 0);
    EXPECT_EQ(fs.contents("users.dat"), new_file(140));
    EXPECT_EQ(fs.contents("old.dat"), old_file(140));
    // 140 old records are 149240 bytes: two full buffers and 18168 bytes more, with no extra read
    // to find the end. A buffer ends inside a record, since 61 records fill 65026 of its 65536
    // bytes, so the 62nd has to be put together from two reads. The 149800 bytes written also make
    // three pieces.
    EXPECT_EQ(fs.count(Op::read), 3) << "buffers of 64 KiB";
    EXPECT_EQ(fs.count(Op::write), 3);
}

// Neither file is required, and all four cases end with exit code 0. The message file is reset
// even when there are no users to convert, and the run record then still says that nothing was
// converted.
TEST_F(Convert, WhichFilesExistDecidesWhatChanges) {
    const struct {
        const char* what;
        bool messages, users;
        std::vector<std::string> afterwards;
    } cases[] = {
        {"both", true, true, {"messages.dat", "old.dat", "users.dat"}},
        {"no messages.dat: it is not created", false, true, {"old.dat", "users.dat"}},
        {"no users.dat: only the message file changes", true, false, {"messages.dat"}},
        {"neither: nothing is created", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        if (c.messages) fs.put("messages.dat", "42\r\n42\r\n42\r\n");
        if (c.users) fs.put("users.dat", old_file(1));
        EXPECT_EQ(rt::run_program(convert_program), 0);
        EXPECT_EQ(fs.file_names(), c.afterwards);
        EXPECT_EQ(test::machine().run_record.lines,
                  std::vector<std::string>{
                      c.users ? "users.dat converted to the current layout, players: 1; the previous file is old.dat"
                              : "no users.dat: nothing converted"});
        if (c.messages) {
            EXPECT_EQ(fs.contents("messages.dat"), zero_lines);
        }
        if (c.users) {
            EXPECT_EQ(fs.contents("users.dat"), new_file(1));
        }
    }
}

TEST_F(Convert, AnEmptyUserFileGivesAnEmptyUserFileAndOldDat) {
    fs.put("users.dat", "");
    EXPECT_EQ(rt::run_program(convert_program), 0);
    EXPECT_EQ(fs.contents("users.dat"), "");
    EXPECT_EQ(fs.contents("old.dat"), "");
    EXPECT_FALSE(fs.exists("newuser.dat"));
}

// A second run ends with the error the old file's second name would give, before anything
// changes: the game may have written its messages since the first.
TEST_F(Convert, ASecondRunWhileOldDatIsThereEndsWithError5AndChangesNothing) {
    fs.put("users.dat", old_file(2));
    ASSERT_EQ(rt::run_program(convert_program), 0);
    fs.put("messages.dat", "3\r\nmail written since\r\n");
    // Restarts the machine but keeps fs; start() would throw away the old.dat this test depends
    // on.
    test::start_test_machine({}, &fs);
    fs.log.clear();
    EXPECT_EQ(rt::run_program(convert_program), 5);
    EXPECT_EQ(test::screen_row_text(1).substr(0, 36), "Runtime error 5: file access denied.");
    EXPECT_EQ(test::machine().failure_log.lines,
              std::vector<std::string>{"1995-07-04 12:00:00 : old.dat is left from an earlier conversion, so nothing "
                                       "was changed (file access denied); check that users.dat is the converted "
                                       "file, then move old.dat away"});
    EXPECT_EQ(fs.contents("users.dat"), new_file(2)) << "unchanged";
    EXPECT_EQ(fs.contents("old.dat"), old_file(2)) << "unchanged";
    EXPECT_EQ(fs.contents("messages.dat"), "3\r\nmail written since\r\n") << "unchanged";
    // Finding, opening and locking are allowed, since the program takes users.dat into sole use
    // before it looks for old.dat.
    for (const auto& e : fs.log) EXPECT_TRUE(e.op != Op::create && e.op != Op::write && e.op != Op::link) << e.name;
    EXPECT_EQ(fs.file_names(), (std::vector<std::string>{"messages.dat", "old.dat", "users.dat"}));
    EXPECT_EQ(fs.open_handles(), 0u);
}

// users.dat of another layout, which a conversion would ruin, is refused with its reason on
// the failure log and exit code 65, every file as it was.
TEST_F(Convert, AUserFileOfAnotherLayoutIsRefusedAndNothingChanges) {
    const std::string current =
        test::file_of({test::player("Nightjar", {7, 4, 1995}), test::player("Sable", {1, 2, 1996})});
    // 570310 is the least common multiple of 1066 and 1070: 535 old records or 533 new ones. Size
    // alone cannot decide there, so the program has to judge by what the records read as.
    std::string current_of_both_sizes;  // 570310 bytes: whole records of both layouts
    for (int n = 0; n < 533; ++n) current_of_both_sizes += test::bytes_of(test::player("Moth", {3, 3, 1996}));
    const struct {
        const char* what;
        std::string users;
        const char* reason;
    } cases[] = {
        {"the current layout", current,
         "users.dat is already in the current layout: its 2140 bytes make whole 1070-byte records, not whole "
         "1066-byte ones, so it was converted before; nothing was changed"},
        {"an odd size", old_file(2) + "x",
         "users.dat is 2133 bytes, not a whole number of 1066-byte records: it is not a user file of the previous "
         "layout; nothing was changed"},
        {"the current layout in a size of both", current_of_both_sizes,
         "users.dat is already in the current layout: its 570310 bytes make whole records of both layouts, and they "
         "read as 1070-byte records, not as 1066-byte ones, so it was converted before; nothing was changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        fs.put("users.dat", c.users);
        fs.put("messages.dat", "42\r\n42\r\n");
        // A refusal differs from a failed file operation: it has an exit code of its own, leaves
        // the screen blank and gives its reason in the failure log.
        EXPECT_EQ(rt::run_program(convert_program), 65);
        EXPECT_EQ(test::machine().failure_log.lines,
                  std::vector<std::string>{"1995-07-04 12:00:00 : " + std::string(c.reason)});
        EXPECT_EQ(fs.contents("users.dat"), c.users);
        EXPECT_EQ(fs.contents("messages.dat"), "42\r\n42\r\n");
        EXPECT_EQ(fs.file_names(), (std::vector<std::string>{"messages.dat", "users.dat"}));
        for (const auto& e : fs.log) EXPECT_TRUE(e.op != Op::create && e.op != Op::write) << e.name;
        EXPECT_EQ(fs.open_handles(), 0u);
        EXPECT_TRUE(screen_blank());
    }
}

// Old records in a size that fits both layouts are converted as any old file is.
TEST_F(Convert, OldRecordsInASizeOfBothLayoutsAreConverted) {
    std::string old, converted_file;
    for (int n = 0; n < 535; ++n) {
        // The first 1066 bytes of a current record serve as an old one, since the layouts share
        // their offsets up to there. The fields hold a plausible player instead of old_record's
        // pattern, because at this size the content decides the layout.
        const std::string record = test::bytes_of(test::player("Gravel", {1, 9, 1996})).substr(0, 1066);
        old += record;
        converted_file += converted(record);
    }
    fs.put("users.dat", old);
    EXPECT_EQ(rt::run_program(convert_program), 0);
    EXPECT_EQ(fs.contents("users.dat"), converted_file);
    EXPECT_EQ(fs.contents("old.dat"), old);
    EXPECT_TRUE(test::machine().failure_log.lines.empty());
}

// The players are in a complete users.dat at every step: the old file gets the name old.dat
// as a second name, then the new file replaces users.dat in one step.
TEST_F(Convert, TheFileOperationsInOrder) {
    fs.put("users.dat", old_file(3));
    fs.put("messages.dat", "9\r\n");
    EXPECT_EQ(rt::run_program(convert_program), 0);
    struct Step {
        Op op;
        std::string name, target;
        uint64_t amount;
    };
    // The user file is held in sole use, on an open of its own, before anything changes.
    const std::vector<Step> expected = {
        {Op::find, "users.dat", "", 0},
        {Op::open, "users.dat", "", 0},
        {Op::lock, "", "", 0},
        {Op::find, "old.dat", "", 0},
        {Op::open, "users.dat", "", 0},  // its size, which decides the layout
        {Op::size, "", "", 0},
        {Op::close, "", "", 0},
        {Op::find, "messages.dat", "", 0},
        {Op::create, "messages.dat", "", 0},
        {Op::write, "", "", 6},
        {Op::close, "", "", 0},
        {Op::open, "users.dat", "", 0},
        {Op::create, "newuser.dat", "", 0},
        {Op::size, "", "", 0},
        {Op::read, "", "", 65536},
        {Op::write, "", "", 3 * 1070},
        {Op::flush, "", "", 0},  // newuser.dat is on disk before it takes the name
        {Op::close, "", "", 0},
        {Op::close, "", "", 0},
        {Op::link, "users.dat", "old.dat", 0},
        {Op::replace, "newuser.dat", "users.dat", 0},
        {Op::close, "", "", 0},
    };
    // Must stop the test on a mismatch, because the loop indexes fs.log by the length of the
    // expected list.
    ASSERT_EQ(fs.log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& e = fs.log[i];
        EXPECT_EQ(e.op, expected[i].op) << "step " << i;
        EXPECT_EQ(e.name, expected[i].name) << "step " << i;
        EXPECT_EQ(e.target, expected[i].target) << "step " << i;
        // The amount logged for a read is what was asked for, not what came: 65536, although the
        // three records are 3198 bytes.
        if (e.op == Op::read || e.op == Op::write) {
            EXPECT_EQ(e.amount, expected[i].amount) << "step " << i;
        }
    }
    EXPECT_EQ(fs.log[1].mode, 2);
    EXPECT_EQ(fs.log[2].lock, pc::backend::LockKind::exclusive);
    EXPECT_EQ(fs.log[2].handle, fs.log[1].handle);
    EXPECT_EQ(fs.log[4].mode, 2);
    EXPECT_EQ(fs.log[11].mode, 2);
    EXPECT_EQ(fs.log.back().handle, fs.log[1].handle) << "the use ends last";
}

// No case puts a messages.dat on the disk: with one there, the first create and the first write
// would be for that file, and the planned failures would strike it instead of newuser.dat.
TEST_F(Convert, AFailingFileOperationEndsWithItsNumberAndNoPlayerIsLost) {
    const struct {
        const char* what;
        Op op;
        int error;
        uint64_t free_space;
        int code;
        bool old_dat;  // old.dat was made before the failure
    } cases[] = {
        {"opening users.dat", Op::open, 32, UINT64_MAX, 32, false},
        {"creating newuser.dat", Op::create, 4, UINT64_MAX, 4, false},
        {"reading", Op::read, 30, UINT64_MAX, 30, false},
        {"writing", Op::write, 29, UINT64_MAX, 29, false},
        {"a full disk", Op::write, 0, 2000, 101, false},
        {"flushing", Op::flush, 29, UINT64_MAX, 29, false},
        {"the second name", Op::link, 5, UINT64_MAX, 5, false},
        {"the replacement", Op::replace, 5, UINT64_MAX, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        fs.put("users.dat", old_file(2));
        // An error of 0 plans no failure; the full disk comes from free_space instead, where 2000
        // bytes cannot take the 2140 of the two new records.
        if (c.error) fs.fail(1, c.error, c.op);
        fs.free_space = c.free_space;
        EXPECT_EQ(rt::run_program(convert_program), c.code);
        EXPECT_TRUE(test::machine().run_record.lines.empty()) << "nothing was converted";
        EXPECT_EQ(fs.contents("users.dat"), old_file(2));
        // The second name is given before the replacement, so of these cases only the failing
        // replacement leaves old.dat behind, and both names then hold the old records.
        EXPECT_EQ(fs.exists("old.dat"), c.old_dat);
        if (c.old_dat) {
            EXPECT_EQ(fs.contents("old.dat"), old_file(2));
        }
    }
}

}  // namespace
