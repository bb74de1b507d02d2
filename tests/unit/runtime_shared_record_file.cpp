/*
 * Plays one program against a second one on an in-memory file system and a test machine whose
 * clock only counts simulated milliseconds, so waits of seconds can be measured exactly. The
 * fixture starts the machine with three records in users.dat; a test then sets up locks, new
 * contents or failures in fs and runs the program's part through run_as_program, which gives back
 * its exit code. What happened is read from the file's contents, the log of file operations, the
 * locks and handles left, the screen and the notices. The use of the file is a lock on one byte
 * far beyond the records, and the records have locks of their own below it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "pc/idle.h"
#include "pc/installed_backends.h"
#include "pc/keyboard.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "runtime/shared_record_file.h"
#include "runtime/temporary_file.h"
#include "runtime/use_wait.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"
#include "tests/unit/runtime_files_fixture.h"

// Programs that share a record file: the use, the updates under the records' locks, the
// scan, a file replaced under a program and the replacement through a temporary file, with
// another program played by locks the memory file system holds for it.
namespace {

using pc::backend::LockKind;
using runtime_files_test::Op;
using runtime_files_test::record_bytes;
using runtime_files_test::record_size;
using runtime_files_test::records;
using test::run_as_program;

constexpr uint32_t lock_wait_ms = 2000;
// The byte at 2^40 = 1,099,511,627,776 stands for the use of the file and lies far behind the
// test's records. A lock on all records covers bytes 0 to 2^40 - 1 and so ends just before it,
// which keeps the use and the record locks from getting in each other's way.
constexpr uint64_t use_byte = uint64_t{1} << 40;
const std::string in_use = "users.dat is in use by another program; try again later.";
// The 2 s come from lock_wait_ms, so the two constants must be changed together.
const std::string waiting = "users.dat is in use by another program; waiting up to 2 s (Ctrl-C gives up)";

// Both destructors run while an exception may be leaving the program's procedure. One that threw
// at that moment would end the whole test process through std::terminate.
static_assert(std::is_nothrow_destructible_v<rt::LetGoOnLeaving>);
static_assert(std::is_nothrow_destructible_v<rt::TemporaryFile>);

class SharedRecordFileTest : public ::testing::Test {
protected:
    // The machine gets the address of fs, so fs is set up first, and the console is started only
    // once there is a machine. file_mode and exit_proc are globals that outlive a single test and
    // are therefore set anew each time.
    void SetUp() override {
        fs = test::MemoryFileSystem{};
        pc::backend::MachineConfig config;
        config.lock_wait_ms = lock_wait_ms;
        test::start_test_machine(config, &fs);
        rt::console_start();
        rt::file_mode = 2;
        rt::exit_proc = nullptr;
        fs.put("users.dat", records(3));
    }
    // Simulated time since the machine was started; a test that has already waited must take the
    // difference from an earlier value.
    uint64_t now() const { return test::machine().clock.elapsed_ms; }

    // The lock requests that were had, as (start, kind).
    std::vector<std::pair<uint64_t, LockKind>> lock_requests() const {
        std::vector<std::pair<uint64_t, LockKind>> list;
        for (const auto& e : fs.log)
            if (e.op == Op::lock && e.result == pc::backend::dos_ok) list.emplace_back(e.amount, e.lock);
        return list;
    }

    // Whether another program could take the file in use the given way now.
    bool another_could_take(LockKind kind) {
        int other = -1;
        EXPECT_EQ(fs.open("users.dat", 2, other), pc::backend::dos_ok);
        const bool had = fs.lock(other, use_byte, 1, kind) == pc::backend::dos_ok;
        fs.close(other);
        return had;
    }

    // The use that is taken here belongs to the fixture's file and outlives the run of the
    // program, so later run_as_program calls in the same test go on with it.
    void open_file() {
        ASSERT_EQ(run_as_program([&] { ASSERT_TRUE(file.open()); }), 0);
    }

    // Declared before file, so it is destroyed after it and is still there while file goes away.
    test::MemoryFileSystem fs;
    rt::SharedRecordFile file{"users.dat", record_size};
    // Room for exactly one record, handed over as a raw pointer. Changes made to it in the tests
    // must keep its length at record_size.
    std::string record = std::string(record_size, '\0');
};

struct UseCase {
    const char* what;
    std::optional<LockKind> other;  // what another program holds
    rt::UseKind asked;
    // Whether the use is expected to be granted; if not, the program has to wait and then stop.
    bool had;
};

class UseWait : public SharedRecordFileTest, public ::testing::WithParamInterface<UseCase> {};

TEST_P(UseWait, AUseWaitsForAnotherProgramThatHoldsTheFileTheOtherWayThenGivesUp) {
    const UseCase& c = GetParam();
    // The lock is held before the program starts and is not released during the test, so a refused
    // use can only end by running out of time.
    if (c.other) fs.hold_lock("users.dat", use_byte, 1, *c.other);
    const int code = run_as_program([&] { file.take(c.asked); });
    if (c.had) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(now(), 0u) << "no wait";
        const LockKind kind = c.asked == rt::UseKind::sole ? LockKind::exclusive : LockKind::shared;
        // Exactly one granted request, on the use byte and of the matching kind: a shared use must
        // not lock out other nodes, and a sole use must not let them in.
        EXPECT_EQ(lock_requests(), (std::vector<std::pair<uint64_t, LockKind>>{{use_byte, kind}}));
        EXPECT_EQ(fs.open_handles(), 1u);
        EXPECT_TRUE(test::machine().notices.lines.empty()) << "no wait, nothing said";
    } else {
        EXPECT_EQ(code, 32) << "sharing violation";
        EXPECT_GE(now(), lock_wait_ms) << "the whole lock wait";
        EXPECT_LT(now(), lock_wait_ms + 100) << "and not much more";
        // More than 20 requests in 2000 ms means less than 100 ms between them on average, so a
        // file that comes free is noticed soon.
        EXPECT_GT(fs.count(Op::lock), 20) << "asked again and again meanwhile";
        // One character more than the notice is compared: the blank after it shows that the text
        // ends there.
        EXPECT_EQ(test::screen_row_text(1).substr(0, waiting.size() + 1), waiting + " ") << "said as the wait began";
        EXPECT_EQ(test::machine().notices.lines, std::vector<std::string>{waiting}) << "once";
        // The final message goes on the row below the notice, which stays readable.
        EXPECT_EQ(test::screen_row_text(2).substr(0, in_use.size()), in_use);
        EXPECT_EQ(fs.open_handles(), 0u) << "the open for the lock is let go";
    }
}

// Two shared uses are the only pair that goes together. Each combination with a sole use on either
// side has to wait, and without another holder both kinds are had at once.
INSTANTIATE_TEST_SUITE_P(
    Holders, UseWait,
    ::testing::Values(UseCase{"alone_shared", std::nullopt, rt::UseKind::shared, true},
                      UseCase{"alone_sole", std::nullopt, rt::UseKind::sole, true},
                      UseCase{"beside_another_node", LockKind::shared, rt::UseKind::shared, true},
                      UseCase{"sole_beside_another_node", LockKind::shared, rt::UseKind::sole, false},
                      UseCase{"shared_while_another_replaces_it", LockKind::exclusive, rt::UseKind::shared, false},
                      UseCase{"sole_while_another_replaces_it", LockKind::exclusive, rt::UseKind::sole, false}),
    [](const auto& test_info) { return std::string(test_info.param.what); });

struct GiveUpCase {
    const char* what;
    std::vector<uint16_t> keys;  // typed half a second into the wait
    int exit_code;
};

class UseWaitKeys : public SharedRecordFileTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(UseWaitKeys, CtrlCTypedDuringTheWaitEndsTheProgramAtOnceAndOtherKeysStay) {
    const GiveUpCase& c = GetParam();
    constexpr uint64_t typed_at = 500;
    fs.hold_lock("users.dat", use_byte, 1, LockKind::exclusive);
    bool typed = false;
    // The machine calls this while the program sleeps, which puts the keys into the middle of the
    // wait. The flag makes sure that they are typed once: calls before 500 ms do nothing, the
    // first one from then on types all keys, and later ones return at once.
    test::machine().waiter.while_asleep = [&](uint64_t t) {
        if (t < typed_at || typed) return;
        typed = true;
        for (const uint16_t key : c.keys) test::machine().console.keys.push_back(key);
    };
    const int code = run_as_program([&] { file.take(rt::UseKind::sole); });
    EXPECT_EQ(code, c.exit_code);
    if (c.exit_code == rt::use_wait_given_up) {
        // Typed from 500 ms on, Ctrl-C must have ended the program before 600 ms, long before the
        // 2000 ms of the full wait.
        EXPECT_LT(now(), typed_at + 100) << "at once";
        ASSERT_EQ(test::machine().failure_log.lines.size(), 1u);
        EXPECT_NE(test::machine().failure_log.lines[0].find(
                      "the sysop gave up waiting for users.dat, which another program had in use (Ctrl-C)"),
                  std::string::npos);
    } else {
        EXPECT_GE(now(), lock_wait_ms) << "the whole wait";
        // Looking for Ctrl-C must not use up the other keys: both Enter and x are still there to
        // be read after the wait.
        EXPECT_EQ(pc::keyboard_count(), c.keys.size()) << "the keys stay for the program";
        EXPECT_EQ(fs.open_handles(), 0u);
    }
    // Whichever way the wait ends, the file was never had and so must be unchanged.
    EXPECT_EQ(*fs.contents("users.dat"), records(3));
}

// The low byte is the character and the high byte the scan code: 0x2E03 carries character 3, which
// is Ctrl-C. The case with 0x0300 has the 3 in the high byte and character 0, so a check of the
// wrong byte would take it for Ctrl-C.
constexpr uint16_t ctrl_c = 0x2E03, letter_x = 0x2D78, enter = 0x1C0D;

// The case with Ctrl-C behind two other keys shows that the wait looks past the first key in the
// queue.
INSTANTIATE_TEST_SUITE_P(
    Keys, UseWaitKeys,
    ::testing::Values(GiveUpCase{"ctrl_c", {ctrl_c}, rt::use_wait_given_up},
                      GiveUpCase{"ctrl_c_behind_other_keys", {enter, letter_x, ctrl_c}, rt::use_wait_given_up},
                      GiveUpCase{"other_keys", {enter, letter_x}, 32},
                      GiveUpCase{"an_extended_key_whose_scan_code_is_3", {0x0300}, 32}),
    [](const auto& test_info) { return std::string(test_info.param.what); });

// Nobody holds the file, so take returns without a wait and nothing looks out for Ctrl-C. The key
// must then reach read_key as an ordinary character.
TEST_F(SharedRecordFileTest, WithoutAWaitCtrlCStaysTheProgramsKey) {
    test::machine().console.type("\x03");
    char key = 0;
    EXPECT_EQ(run_as_program([&] {
                  file.take(rt::UseKind::sole);
                  pc::delay_ms(1);  // the console's keys reach the keyboard
                  key = rt::read_key();
              }),
              0);
    EXPECT_EQ(key, '\x03');
}

// Part seconds are rounded up, so the notice never promises less than the real limit: 2500 ms is
// said as 3 s. With 3600 s the text has 78 characters, which still leaves it short of an 80-column
// row.
TEST_F(SharedRecordFileTest, TheNoticeGivesTheLongestWaitInWholeSecondsOnOneRow) {
    const struct {
        uint32_t ms;
        const char* said;
    } cases[] = {
        {1000, "users.dat is in use by another program; waiting up to 1 s (Ctrl-C gives up)"},
        {2500, "users.dat is in use by another program; waiting up to 3 s (Ctrl-C gives up)"},
        {3'600'000, "users.dat is in use by another program; waiting up to 3600 s (Ctrl-C gives up)"},
    };
    for (const auto& c : cases) {
        const std::string notice = rt::use_wait_notice("users.dat", c.ms);
        EXPECT_EQ(notice, c.said) << c.ms;
        EXPECT_LT(notice.size(), 80u) << "never wraps";
    }
}

TEST_F(SharedRecordFileTest, WithoutALockWaitNothingIsSaidBeforeTheEnd) {
    // The machine is started a second time to replace the configuration from SetUp; the file
    // system with its users.dat is kept.
    pc::backend::MachineConfig config;
    config.lock_wait_ms = 0;
    test::start_test_machine(config, &fs);
    rt::console_start();
    fs.hold_lock("users.dat", use_byte, 1, LockKind::shared);
    EXPECT_EQ(run_as_program([&] { file.take(rt::UseKind::sole); }), 32);
    EXPECT_TRUE(test::machine().notices.lines.empty());
    // With no notice before it, the final message is on row 1 instead of row 2.
    EXPECT_EQ(test::screen_row_text(1).substr(0, in_use.size()), in_use);
}

TEST_F(SharedRecordFileTest, NoSuchFileIsNoUseAndNoError) {
    fs.erase("users.dat");
    // Starts as true, so that the false checked below can only come from open.
    bool had = true;
    EXPECT_EQ(run_as_program([&] { had = file.open(); }), 0);
    EXPECT_FALSE(had);
    EXPECT_EQ(fs.open_handles(), 0u);
}

// Raising a share to sole use is tried once and reports the result, unlike take, which waits and
// stops the program when time runs out. The second half repeats the call after the other share is
// gone and checks with a shared probe that the use has really become exclusive.
TEST_F(SharedRecordFileTest, SoleUseIsHadAtOnceOrNotAtAllAndAShareStaysAsItWas) {
    open_file();
    fs.hold_lock("users.dat", use_byte, 1, LockKind::shared);
    const uint64_t started = now();
    bool sole = true;
    EXPECT_EQ(run_as_program([&] { sole = file.try_sole(); }), 0);
    EXPECT_FALSE(sole);
    EXPECT_EQ(now(), started) << "no wait for another node, which may stay for hours";
    EXPECT_FALSE(another_could_take(LockKind::exclusive)) << "our share is still there";

    fs.release_held_locks();
    EXPECT_EQ(run_as_program([&] { sole = file.try_sole(); }), 0);
    EXPECT_TRUE(sole);
    EXPECT_FALSE(another_could_take(LockKind::shared));
}

// Record n begins at (n - 1) * record_size, so the lock held here covers just record 2. Updates of
// records 1 and 3 go through beside it, while a lock on all records overlaps it and has to wait
// even though record 1 is the one to be changed.
TEST_F(SharedRecordFileTest, AnUpdateWaitsForAnotherProgramsLockOnItsRecordsOnly) {
    open_file();
    // Another node is writing record 2.
    fs.hold_lock("users.dat", record_size, record_size, LockKind::exclusive);
    const struct {
        const char* what;
        uint32_t number;
        rt::Holding holding;
        bool had;
    } cases[] = {
        {"record 1", 1, rt::Holding::the_record, true},
        {"record 3", 3, rt::Holding::the_record, true},
        {"record 2", 2, rt::Holding::the_record, false},
        {"every record, from record 1", 1, rt::Holding::every_record, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t started = now();
        bool changed = false;
        // Starts as the opposite of what is expected, so a call that never assigns it fails the
        // check.
        bool updated = !c.had;
        const int code = run_as_program([&] {
            updated = file.update(
                c.number, record.data(), [&] { changed = true; }, c.holding);
        });
        EXPECT_EQ(code, 0) << "the program goes on";
        EXPECT_EQ(updated, c.had);
        EXPECT_EQ(changed, c.had) << "nothing read and changed without the lock";
        // Time is checked both ways: a refused update has waited the full 2000 ms, and a granted
        // one has not. Unlike a use that is not had, a refused record lock comes back as false and
        // leaves the program running.
        EXPECT_EQ(now() - started >= lock_wait_ms, !c.had);
    }
    EXPECT_TRUE(test::machine().notices.lines.empty()) << "a record's lock is waited for in silence";
    EXPECT_EQ(*fs.contents("users.dat"), records(3));
    // The use is no record lock: letting go of the records keeps it.
    EXPECT_FALSE(another_could_take(LockKind::exclusive));
}

struct UpdateCase {
    const char* what;
    rt::Holding holding;
    // The byte range the update is expected to lock; scans tells whether the change also runs
    // through the whole file while it is held.
    uint64_t lock_start, lock_length;
    bool scans;
};

class Updates : public SharedRecordFileTest, public ::testing::WithParamInterface<UpdateCase> {};

// Another program changes record 2's first bytes and record 3 after this one read record 2;
// the update changes record 2's last byte.
TEST_P(Updates, AnUpdateKeepsWhatAnotherProgramWroteMeanwhileAndReadsTheRecordBack) {
    const UpdateCase& c = GetParam();
    open_file();
    // Leaves an old copy of record 2 in memory. An update that trusted this copy instead of
    // reading again under the lock would write back the old bytes and lose the other program's
    // "new".
    ASSERT_EQ(run_as_program([&] { file.read(2, record.data()); }), 0);
    std::string theirs = records(3);
    theirs.replace(record_size + 2, 3, "new");
    theirs.replace(2 * record_size, record_size, record_bytes(9));
    fs.put("users.dat", theirs);
    // The log starts afresh here, so the update's lock must be its first entry and the unlock its
    // last.
    fs.log.clear();
    fs.identity_lookups = 0;

    std::string scratch(record_size, '\0');
    bool found = true;
    ASSERT_EQ(run_as_program([&] {
                  ASSERT_TRUE(file.update(
                      2, record.data(),
                      [&] {
                          // The scan reads into its own buffer, since record holds the record
                          // being updated. No record meets the condition, so it runs to the end
                          // and scratch is left with the last record.
                          if (c.scans) found = file.scan(scratch.data(), [&] { return scratch[0] == 42; });
                          record.back() = '!';
                      },
                      c.holding));
              }),
              0);
    std::string expected = theirs;
    expected[2 * record_size - 1] = '!';
    EXPECT_EQ(*fs.contents("users.dat"), expected) << "their change stays, ours lands";
    EXPECT_EQ(record, expected.substr(record_size, record_size)) << "memory and file agree";
    // The position counts the records already passed, so after record 2 it is 2 and the next
    // sequential read gets record 3.
    EXPECT_EQ(file.position(), 2u) << "just after the record";
    if (c.scans) {
        EXPECT_FALSE(found);
        EXPECT_EQ(scratch, record_bytes(9)) << "every record took part, the last one as it is now";
    }
    EXPECT_EQ(fs.identity_lookups, 1) << "one look-up of the name";
    // Under the lock: the record read again, changed, written back and read back.
    ASSERT_GE(fs.log.size(), 8u);
    EXPECT_EQ(fs.log.front().op, Op::lock);
    EXPECT_EQ(fs.log.front().lock, LockKind::exclusive);
    EXPECT_EQ(fs.log.front().amount, c.lock_start);
    EXPECT_EQ(fs.log.front().length, c.lock_length);
    EXPECT_EQ(fs.log.back().op, Op::lock);
    EXPECT_EQ(fs.log.back().lock, LockKind::unlock);
    std::vector<Op> tail;
    // Takes the four entries just before the final unlock, from size - 5 to size - 2, so writing
    // and reading back are shown to happen while the lock is still held.
    for (size_t i = fs.log.size() - 5; i + 1 < fs.log.size(); ++i) tail.push_back(fs.log[i].op);
    EXPECT_EQ(tail, (std::vector<Op>{Op::seek, Op::write, Op::seek, Op::read}));
    EXPECT_EQ(fs.locks_held(), 1u) << "only the use stays";
}

// Record 2 alone is locked from record_size for one record's length. Holding all records locks
// from 0 for use_byte bytes, whatever the length of the file, and stops short of the use byte.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Updates,
    ::testing::Values(UpdateCase{"the_record", rt::Holding::the_record, record_size, record_size, false},
                      UpdateCase{"every_record_with_a_scan", rt::Holding::every_record, 0, use_byte, true}),
    [](const auto& test_info) { return std::string(test_info.param.what); });

// The update is for record 3 while the scan finds record 2, so the scan must neither go on to the
// third record nor disturb the one being updated.
TEST_F(SharedRecordFileTest, AScanStopsAtTheRecordFoundAndLeavesTheFileForSingleRecords) {
    open_file();
    fs.log.clear();
    std::string scratch(record_size, '\0');
    bool found = false;
    int looked_at = 0;
    ASSERT_EQ(run_as_program([&] {
                  ASSERT_TRUE(file.update(
                      3, record.data(),
                      [&] {
                          found = file.scan(scratch.data(), [&] {
                              ++looked_at;
                              return scratch == record_bytes(2);
                          });
                      },
                      rt::Holding::every_record));
              }),
              0);
    EXPECT_TRUE(found);
    EXPECT_EQ(looked_at, 2);
    EXPECT_EQ(record, record_bytes(3));
    // The scan opened the file for its pass and then once more for single records, on which
    // the write-back read one record.
    std::vector<int> opens;
    for (const auto& e : fs.log)
        if (e.op == Op::open) opens.push_back(e.handle);
    ASSERT_EQ(opens.size(), 2u) << "the scan's, then the records' again";
    uint64_t read_by_records = 0;
    for (const auto& e : fs.log)
        if (e.op == Op::read && e.handle == opens[1]) read_by_records += e.done;
    EXPECT_EQ(read_by_records, record_size);
}

// Another program that takes no locks puts a new users.dat in place.
void replace_behind_the_back(test::MemoryFileSystem& fs, const std::string& contents) {
    fs.put("new.dat", contents);
    ASSERT_EQ(fs.replace("new.dat", "users.dat"), 0);
}

// The position outlives the change of files: after record 1 of the old file, read_next gives
// record 2 of the new one. Each switch must also bring the use along and close the old handles, so
// two opens remain, one for the use and one for the records. Without the check before an update,
// the change would go into a file that no longer has a name.
TEST_F(SharedRecordFileTest, AFileReplacedUnderAProgramIsFollowedBeforeItsNextReadOrUpdate) {
    open_file();
    ASSERT_EQ(run_as_program([&] { file.read(1, record.data()); }), 0);
    replace_behind_the_back(fs, records(11, 14));
    ASSERT_EQ(run_as_program([&] { file.read_next(record.data()); }), 0);
    EXPECT_EQ(record, record_bytes(12)) << "the second record of the file that has the name now";
    EXPECT_EQ(fs.open_handles(), 2u) << "the old file's opens are let go";
    EXPECT_FALSE(another_could_take(LockKind::exclusive)) << "the use went over to the new file";

    replace_behind_the_back(fs, records(21, 23));
    ASSERT_EQ(run_as_program([&] {
                  ASSERT_TRUE(file.update(3, record.data(), [&] { record.replace(0, record_size, record_bytes(7)); }));
              }),
              0);
    EXPECT_EQ(*fs.contents("users.dat"), records(21, 22) + record_bytes(7)) << "the update went to users.dat";
    EXPECT_EQ(record, record_bytes(7));
    EXPECT_EQ(fs.open_handles(), 2u);

    fs.erase("users.dat");
    // Exit code 2 is the DOS error for a file that is not found.
    EXPECT_EQ(run_as_program([&] { file.read(1, record.data()); }), 2) << "no file has the name any more";
}

// The locks stay with the name: the sole use of the file that lost it stands where the new
// one is asked for, and must not keep the program waiting for itself.
TEST_F(SharedRecordFileTest, ASoleUseGoesOverToAReplacedFileAtOnceAndStaysSole) {
    open_file();
    ASSERT_EQ(run_as_program([&] { ASSERT_TRUE(file.try_sole()); }), 0);
    replace_behind_the_back(fs, records(11, 14));
    const uint64_t started = now();
    // Asking for the count is enough to make the program notice the new file; 4 is the number of
    // records in it, where the old one had 3.
    ASSERT_EQ(run_as_program([&] { EXPECT_EQ(file.count(), 4u); }), 0);
    EXPECT_LT(now() - started, lock_wait_ms) << "no wait for its own use";
    EXPECT_FALSE(another_could_take(LockKind::shared)) << "still sole";
    EXPECT_EQ(fs.open_handles(), 2u) << "the old file's opens let go";
    EXPECT_TRUE(test::machine().notices.lines.empty());
}

TEST_F(SharedRecordFileTest, AnotherProgramsWriteIsNoReplacement) {
    open_file();
    // Same file, new contents: record 2 of records 4 to 6 is record 5, and the handles already
    // open can read it.
    fs.put("users.dat", records(4, 6));
    ASSERT_EQ(run_as_program([&] { file.read(2, record.data()); }), 0);
    EXPECT_EQ(record, record_bytes(5));
    EXPECT_EQ(fs.count(Op::open), 2) << "nothing opened anew: the use's and the records' opens";
}

struct ReplaceCase {
    const char* what;
    rt::Replacement how;
    int kept_every;  // 0: none kept
    // What each name is expected to hold afterwards. No value means that there is no such file,
    // which is different from an empty string for a file without records.
    std::optional<std::string> users;
    std::optional<std::string> old;
};

class Replacements : public SharedRecordFileTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(Replacements, TheTemporaryFileTakesTheNameInOneStep) {
    const ReplaceCase& c = GetParam();
    uint32_t written = 0;
    std::vector<uint32_t> numbers;
    ASSERT_EQ(run_as_program([&] {
                  ASSERT_TRUE(file.take(rt::UseKind::sole));
                  // Called once for each record of the old file, with its number counted from 1
                  // and room for the new record. Returning true has the room written; returning
                  // false drops the record.
                  written = file.replace(c.how, [&](const void* from, uint32_t number, void* room) {
                      numbers.push_back(number);
                      // The test for 0 comes first because number % 0 is undefined.
                      if (c.kept_every == 0 || number % c.kept_every != 0) return false;
                      std::memcpy(room, from, record_size);
                      return true;
                  });
                  // The sole use lasts through the replacement and is let go only here, which is
                  // why no handle may be open afterwards.
                  file.close();
              }),
              0);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3})) << "every record in file order";
    // Whole-number division gives the kept records: 3 / 2 = 1 for every second one, which is
    // record 2, and 3 / 3 = 1 for record 3.
    EXPECT_EQ(written, c.kept_every == 0 ? 0u : 3u / c.kept_every);
    EXPECT_EQ(fs.contents("users.dat"), c.users);
    EXPECT_EQ(fs.contents("old.dat"), c.old);
    EXPECT_FALSE(fs.exists("temp.dat"));
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(fs.count(Op::flush), 1) << "the new file is on disk before it takes the name";
}

// The names in mixed case must lead to the same files as those in lower case. none_left_no_file
// matters only if no record is kept: with all kept the file stays, and with none kept it decides
// between no file and an empty one. Under old_name the old file lives on with all three records.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Replacements,
    ::testing::Values(ReplaceCase{"all_kept",
                                  {.record_size = record_size,
                                   .temporary = "temp.dat",
                                   .new_record_size = record_size,
                                   .none_left_no_file = true},
                                  1,
                                  records(3),
                                  std::nullopt},
                      ReplaceCase{"every_second_kept",
                                  {.read_as = "Users.Dat",
                                   .record_size = record_size,
                                   .temporary = "Temp.Dat",
                                   .new_record_size = record_size},
                                  2,
                                  record_bytes(2),
                                  std::nullopt},
                      ReplaceCase{"none_left_no_file",
                                  {.record_size = record_size,
                                   .temporary = "temp.dat",
                                   .new_record_size = record_size,
                                   .none_left_no_file = true},
                                  0,
                                  std::nullopt,
                                  std::nullopt},
                      ReplaceCase{"none_left_an_empty_file",
                                  {.record_size = record_size, .temporary = "temp.dat", .new_record_size = record_size},
                                  0,
                                  "",
                                  std::nullopt},
                      ReplaceCase{"the_old_file_kept",
                                  {.record_size = record_size,
                                   .temporary = "temp.dat",
                                   .new_record_size = record_size,
                                   .old_name = "old.dat"},
                                  3,
                                  record_bytes(3),
                                  records(3)}),
    [](const auto& test_info) { return std::string(test_info.param.what); });

// The old file is read in steps of record_size and the new one written in steps of 4 bytes. Each
// new record is three old bytes and the digit of its number, so two records give eight bytes
// ending in "1" and "2" respectively.
TEST_F(SharedRecordFileTest, ReplacingFromAFileOfAnotherRecordSize) {
    fs.put("users.dat", records(2));
    const rt::Replacement how{.record_size = record_size, .temporary = "new.dat", .new_record_size = 4};
    ASSERT_EQ(run_as_program([&] {
                  ASSERT_TRUE(file.take(rt::UseKind::sole));
                  file.replace(how, [](const void* from, uint32_t number, void* room) {
                      std::memcpy(room, from, 3);
                      static_cast<char*>(room)[3] = static_cast<char>('0' + number);
                      return true;
                  });
                  file.close();
              }),
              0);
    EXPECT_EQ(fs.contents("users.dat"), record_bytes(1).substr(0, 3) + "1" + record_bytes(2).substr(0, 3) + "2");
}

class FailedReplacements : public SharedRecordFileTest, public ::testing::WithParamInterface<Op> {};

TEST_P(FailedReplacements, AReplacementThatFailsLeavesTheFileAndNoTemporaryFile) {
    const rt::Replacement how{.record_size = record_size, .temporary = "temp.dat", .new_record_size = record_size};
    // The first operation of the given kind fails, and the program must stop with just that error
    // code.
    fs.fail(1, pc::backend::dos_write_fault, GetParam());
    const int code = run_as_program([&] {
        rt::SharedRecordFile users("users.dat", record_size);
        // Made after users and so destroyed before it. It lets go of the use when an error leaves
        // the procedure before users.close() is reached; otherwise the lock would stay and keep
        // other programs out.
        const rt::LetGoOnLeaving held{users};
        ASSERT_TRUE(users.take(rt::UseKind::sole));
        users.replace(how, [](const void* from, uint32_t, void* room) {
            std::memcpy(room, from, record_size);
            return true;
        });
        users.close();
    });
    EXPECT_EQ(code, pc::backend::dos_write_fault);
    EXPECT_EQ(fs.contents("users.dat"), records(3));
    EXPECT_FALSE(fs.exists("temp.dat"));
    EXPECT_EQ(fs.locks_held(), 0u) << "the procedure left, the use is let go";
}

// These are the steps of a replacement from creating the temporary file to giving it the name.
// Whichever one fails, users.dat must still have its old records.
INSTANTIATE_TEST_SUITE_P(Steps, FailedReplacements,
                         ::testing::Values(Op::create, Op::read, Op::write, Op::flush, Op::close, Op::replace));

struct TemporaryCase {
    const char* what;
    bool halts, placed;
    // Whether temp.dat is expected to be there afterwards.
    bool left;
};

class TemporaryFiles : public SharedRecordFileTest, public ::testing::WithParamInterface<TemporaryCase> {};

TEST_P(TemporaryFiles, ATemporaryFileIsErasedOnlyWhenTheProgramStopsWithAnErrorBeforeItIsPlaced) {
    const TemporaryCase& c = GetParam();
    fs.put("temp.dat", "half");
    const int code = run_as_program([&] {
        // The object looks after a file that already exists under this name. Its going out of
        // scope is not enough to erase the file: the program must be stopping with an error, and
        // placed must still be false.
        rt::TemporaryFile temporary("temp.dat");
        temporary.placed = c.placed;
        if (c.halts) rt::io_error(101);
    });
    EXPECT_EQ(code, c.halts ? 101 : 0);
    EXPECT_EQ(fs.exists("temp.dat"), c.left);
}

INSTANTIATE_TEST_SUITE_P(Endings, TemporaryFiles,
                         ::testing::Values(TemporaryCase{"the_program_goes_on", false, false, true},
                                           TemporaryCase{"placed_then_an_error", true, true, true},
                                           TemporaryCase{"an_error_before_it_is_placed", true, false, false}),
                         [](const auto& test_info) { return std::string(test_info.param.what); });

// The crash also unwinds through the destructor of temporary, but it plays a killed program, which
// could no longer erase anything. The open of users.dat is there only to give the crash an
// operation to strike at.
TEST_F(SharedRecordFileTest, AKillLeavesATemporaryFileWhereItIs) {
    fs.put("temp.dat", "half");
    fs.crash_at(1);
    EXPECT_THROW(run_as_program([&] {
                     rt::TemporaryFile temporary("temp.dat");
                     int h = -1;
                     pc::files().open("users.dat", 2, h);
                 }),
                 test::MemoryFileSystem::Crash);
    EXPECT_TRUE(fs.exists("temp.dat"));
}

// While a temporary file lives the host is told to erase it if a signal ends the program,
// and once it is gone, placed or not, to erase nothing.
TEST_F(SharedRecordFileTest, ATemporaryFileIsTheOneASignalErases) {
    EXPECT_EQ(run_as_program([&] {
                  {
                      rt::TemporaryFile temporary("temp.dat");
                      EXPECT_EQ(fs.erased_if_signalled, "temp.dat");
                      temporary.placed = true;
                  }
                  EXPECT_EQ(fs.erased_if_signalled, "");
              }),
              0);
    fs.put("temp.dat", "half");
    // Unlike the plain crash in the test before, a signal gives the host the chance to erase the
    // file it was told about, so temp.dat must be gone although the same exception comes out.
    fs.signal_at(1);
    EXPECT_THROW(run_as_program([&] {
                     rt::TemporaryFile temporary("temp.dat");
                     int h = -1;
                     pc::files().open("users.dat", 2, h);
                 }),
                 test::MemoryFileSystem::Crash);
    EXPECT_FALSE(fs.exists("temp.dat"));
}

// What counts is the identity of the file, found without regard to upper and lower case in the
// name. A name with no file is the same as nothing and gives false rather than an error.
TEST_F(SharedRecordFileTest, TwoNamesAreTheSameFileOnlyAsALink) {
    fs.put("copy.dat", records(3));
    ASSERT_EQ(fs.link("users.dat", "old.dat"), 0);
    EXPECT_TRUE(rt::same_file("users.dat", "OLD.DAT"));
    EXPECT_FALSE(rt::same_file("users.dat", "copy.dat")) << "the same bytes are not the same file";
    EXPECT_FALSE(rt::same_file("users.dat", "none.dat"));
}

}  // namespace
