/*
 * Checks how programs share users.dat, against an in-memory file system and the test machine's own
 * clock. The fixture puts three records in the file; a test then makes the other program's move,
 * with a held lock, a second open or a replaced file, and calls the rt functions inside
 * run_as_program, which hands back the exit code. What happened is read from that code and from
 * the operation log, the clock, the screen, the notices and the failure log. The use is a lock on
 * one byte far beyond the data, so it and the locks on records never meet.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/idle.h"
#include "pc/installed_backends.h"
#include "pc/keyboard.h"
#include "runtime/console.h"
#include "runtime/file_sharing.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "runtime/use_wait.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"
#include "tests/unit/runtime_files_fixture.h"

// Programs that share a file: the use, the records' locks and a file replaced under a
// program, with another program played by locks the memory file system holds for it.
namespace {

using pc::backend::LockKind;
using runtime_files_test::Op;
using runtime_files_test::record_bytes;
using runtime_files_test::record_size;
using runtime_files_test::records;
using test::run_as_program;

// Milliseconds on the test machine's clock. The text of `waiting` spells this same wait as 2 s, so
// the two change together.
constexpr uint32_t lock_wait_ms = 2000;
// 2^40 is far past the 3210 bytes of the three records, so a lock here cannot overlap one on a
// record.
constexpr uint64_t use_byte = uint64_t{1} << 40;
const std::string in_use = "users.dat is in use by another program; try again later.";
const std::string waiting = "users.dat is in use by another program; waiting up to 2 s (Ctrl-C gives up)";

// Gives each test a fresh machine with a 2000 ms lock wait, users.dat with records 1 to 3, and a
// use not yet asked for.
class FileSharingTest : public ::testing::Test {
protected:
    // The file mode and the exit handler are globals that outlive a test, so they are set again
    // here and not left as the last test had them.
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
    // A use that is had at once leaves this at 0, so a test can tell "no wait" from a short one.
    uint64_t now() const { return test::machine().clock.elapsed_ms; }

    // The lock requests on the use's open, as (start, kind).
    std::vector<std::pair<uint64_t, LockKind>> lock_requests() const {
        // Only granted locks are listed. The refused attempts of a wait are in the log too, but
        // would hide the one lock that counts. For a lock, the entry's amount is the start of the
        // range.
        std::vector<std::pair<uint64_t, LockKind>> list;
        for (const auto& e : fs.log)
            if (e.op == Op::lock && e.result == pc::backend::dos_ok) list.emplace_back(e.amount, e.lock);
        return list;
    }

    // Declared before `use`, so it is destroyed after it: members go in reverse order.
    test::MemoryFileSystem fs;
    rt::FileUse use;
};

// One pairing of what another program holds with what this one asks for, and the outcome.
struct UseCase {
    const char* what;
    std::optional<LockKind> other;  // what another program holds
    rt::UseKind asked;
    // True: had at once, with exit code 0. False: the whole wait passes and the program ends with
    // 32.
    bool had;
};

class UseWait : public FileSharingTest, public ::testing::WithParamInterface<UseCase> {};

// Shared uses stand side by side; a sole use on either side shuts out the other. The other
// program's lock stays for the whole test, so a refused use can only end by running out of time.
TEST_P(UseWait, AUseWaitsForAnotherProgramThatHoldsTheFileTheOtherWayThenGivesUp) {
    const UseCase& c = GetParam();
    if (c.other) fs.hold_lock("users.dat", use_byte, 1, *c.other);
    const int code = run_as_program([&] { rt::use_file(use, "users.dat", c.asked); });
    if (c.had) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(now(), 0u) << "no wait";
        ASSERT_GE(use.handle, 0);
        // The kind of use shows as the kind of lock on the use byte. Comparing the whole list also
        // proves that no second lock was taken.
        const LockKind kind = c.asked == rt::UseKind::sole ? LockKind::exclusive : LockKind::shared;
        EXPECT_EQ(lock_requests(), (std::vector<std::pair<uint64_t, LockKind>>{{use_byte, kind}}));
        EXPECT_EQ(fs.open_handles(), 1u);
        EXPECT_TRUE(test::machine().notices.lines.empty()) << "no wait, nothing said";
    } else {
        EXPECT_EQ(code, 32) << "sharing violation";
        EXPECT_GE(now(), lock_wait_ms) << "the whole lock wait";
        // The last pause between attempts may run past the limit, so an end from 2000 to 2099 ms
        // passes.
        EXPECT_LT(now(), lock_wait_ms + 100) << "and not much more";
        // More than 20 attempts in about 2000 ms means they come less than roughly 100 ms apart.
        // None was granted, so these are the refused ones.
        EXPECT_GT(fs.count(Op::lock), 20) << "asked again and again meanwhile";
        // One character more than the notice is compared, and it has to be a blank: nothing was
        // written straight after the notice. The closing message then stands on row 2.
        EXPECT_EQ(test::screen_row_text(1).substr(0, waiting.size() + 1), waiting + " ") << "said as the wait began";
        EXPECT_EQ(test::machine().notices.lines, std::vector<std::string>{waiting}) << "once";
        EXPECT_EQ(test::screen_row_text(2).substr(0, in_use.size()), in_use);
        EXPECT_EQ(use.handle, -1);
        EXPECT_EQ(fs.open_handles(), 0u) << "the open for the lock is let go";
    }
}

// Nobody, a shared holder and an exclusive holder, each met by both kinds of use: six rows. Only
// the two unopposed uses and shared beside shared are had.
INSTANTIATE_TEST_SUITE_P(
    Holders, UseWait,
    ::testing::Values(UseCase{"alone_shared", std::nullopt, rt::UseKind::shared, true},
                      UseCase{"alone_sole", std::nullopt, rt::UseKind::sole, true},
                      UseCase{"beside_another_node", LockKind::shared, rt::UseKind::shared, true},
                      UseCase{"sole_beside_another_node", LockKind::shared, rt::UseKind::sole, false},
                      UseCase{"shared_while_another_replaces_it", LockKind::exclusive, rt::UseKind::shared, false},
                      UseCase{"sole_while_another_replaces_it", LockKind::exclusive, rt::UseKind::sole, false}),
    [](const auto& test_info) { return std::string(test_info.param.what); });

// Keys typed during a wait and how the program ends; the exit code also picks which set of checks
// runs.
struct GiveUpCase {
    const char* what;
    std::vector<uint16_t> keys;  // typed half a second into the wait
    int exit_code;
};

class UseWaitKeys : public FileSharingTest, public ::testing::WithParamInterface<GiveUpCase> {};

// use_file does not return until the wait is over, so the keys are typed from the hook the waiter
// calls while it sleeps.
TEST_P(UseWaitKeys, CtrlCTypedDuringTheWaitEndsTheProgramAtOnceAndOtherKeysStay) {
    const GiveUpCase& c = GetParam();
    constexpr uint64_t typed_at = 500;
    fs.hold_lock("users.dat", use_byte, 1, LockKind::exclusive);
    bool typed = false;
    test::machine().waiter.while_asleep = [&](uint64_t t) {
        // The hook is called again at later sleeps. Without `typed` the keys would be pushed each
        // time and the count of keys left over would be wrong.
        if (t < typed_at || typed) return;
        typed = true;
        for (const uint16_t key : c.keys) test::machine().console.keys.push_back(key);
    };
    const int code = run_as_program([&] { rt::use_file(use, "users.dat", rt::UseKind::sole); });
    EXPECT_EQ(code, c.exit_code);
    if (c.exit_code == rt::use_wait_given_up) {
        EXPECT_LT(now(), typed_at + 100) << "at once";
        // Giving up leaves a single line in the failure log. Only a part of it is looked for, as
        // the line holds more than the reason.
        ASSERT_EQ(test::machine().failure_log.lines.size(), 1u);
        EXPECT_NE(test::machine().failure_log.lines[0].find(
                      "the sysop gave up waiting for users.dat, which another program had in use (Ctrl-C)"),
                  std::string::npos);
    } else {
        EXPECT_GE(now(), lock_wait_ms) << "the whole wait";
        // The wait has to look through the keys for Ctrl-C without taking them: two typed, two
        // still there.
        EXPECT_EQ(pc::keyboard_count(), c.keys.size()) << "the keys stay for the program";
    }
    EXPECT_EQ(use.handle, -1);
    EXPECT_EQ(*fs.contents("users.dat"), records(3));
}

// The high byte is the scan code and the low byte the character, so Ctrl-C is a 3 in the low byte.
constexpr uint16_t ctrl_c = 0x2E03, letter_x = 0x2D78, enter = 0x1C0D;

// Ctrl-C must be found behind two other keys, not just at the head of the queue. 0x0300 has its 3
// in the high byte and a zero character, so a check of the wrong byte would give up here.
INSTANTIATE_TEST_SUITE_P(
    Keys, UseWaitKeys,
    ::testing::Values(GiveUpCase{"ctrl_c", {ctrl_c}, rt::use_wait_given_up},
                      GiveUpCase{"ctrl_c_behind_other_keys", {enter, letter_x, ctrl_c}, rt::use_wait_given_up},
                      GiveUpCase{"other_keys", {enter, letter_x}, 32},
                      GiveUpCase{"an_extended_key_whose_scan_code_is_3", {0x0300}, 32}),
    [](const auto& test_info) { return std::string(test_info.param.what); });

// The key is typed before the use is asked for. Nobody holds the file, so there is no wait to give
// up, and the program must still get the key from read_key.
TEST_F(FileSharingTest, WithoutAWaitCtrlCStaysTheProgramsKey) {
    test::machine().console.type("\x03");
    char key = 0;
    EXPECT_EQ(run_as_program([&] {
                  rt::use_file(use, "users.dat", rt::UseKind::sole);
                  pc::delay_ms(1);  // the console's keys reach the keyboard
                  key = rt::read_key();
              }),
              0);
    EXPECT_EQ(key, '\x03');
}

// Part seconds round up, 2500 ms to 3 s, so the notice does not promise a shorter wait than the
// real one.
TEST_F(FileSharingTest, TheNoticeGivesTheLongestWaitInWholeSecondsOnOneRow) {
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
        // The longest of the three, with 3600 s, has 78 characters. One of 80 would fill the row
        // and send the cursor to the next.
        EXPECT_LT(notice.size(), 80u) << "never wraps";
    }
}

TEST_F(FileSharingTest, WithoutALockWaitNothingIsSaidBeforeTheEnd) {
    pc::backend::MachineConfig config;
    config.lock_wait_ms = 0;
    // The wait belongs to the machine's configuration, so a second machine is started over the
    // same file system, which still has users.dat from SetUp.
    test::start_test_machine(config, &fs);
    rt::console_start();
    fs.hold_lock("users.dat", use_byte, 1, LockKind::shared);
    EXPECT_EQ(run_as_program([&] { rt::use_file(use, "users.dat", rt::UseKind::sole); }), 32);
    EXPECT_TRUE(test::machine().notices.lines.empty());
    // The closing message is on row 1, where the notice of a wait would otherwise stand.
    EXPECT_EQ(test::screen_row_text(1).substr(0, in_use.size()), in_use);
}

// try_sole_use answers true or false and does not end the program: both runs give code 0. When
// refused, it must leave the share it started from in place.
TEST_F(FileSharingTest, SoleUseIsHadAtOnceOrNotAtAllAndAShareStaysAsItWas) {
    ASSERT_EQ(run_as_program([&] { rt::use_file(use, "users.dat", rt::UseKind::shared); }), 0);
    fs.hold_lock("users.dat", use_byte, 1, LockKind::shared);
    const uint64_t started = now();
    bool sole = true;
    EXPECT_EQ(run_as_program([&] { sole = rt::try_sole_use(use); }), 0);
    EXPECT_FALSE(sole);
    EXPECT_EQ(now(), started) << "no wait for another node, which may stay for hours";
    EXPECT_FALSE(use.sole);

    // Our share is still there: another program cannot take the file for itself.
    int other = -1;
    // The other program is now a second open of the same file; its exclusive request fails on the
    // share that `use` still holds.
    ASSERT_EQ(fs.open("users.dat", 2, other), 0);
    EXPECT_EQ(fs.lock(other, use_byte, 1, LockKind::exclusive), pc::backend::dos_lock_violation);
    fs.close(other);

    fs.release_held_locks();
    EXPECT_EQ(run_as_program([&] { sole = rt::try_sole_use(use); }), 0);
    EXPECT_TRUE(sole);
    EXPECT_TRUE(use.sole);
    ASSERT_EQ(fs.open("users.dat", 2, other), 0);
    // A share would let another shared lock in, as two nodes side by side show. Refusing even that
    // proves the lock is now exclusive.
    EXPECT_EQ(fs.lock(other, use_byte, 1, LockKind::shared), pc::backend::dos_lock_violation);
}

// Records count from 1, so record 2 is bytes 1070 to 2139. Each range that touches them must wait
// and fail, also the last row's, whose count is 0; records 1 and 3 on either side are had at once.
TEST_F(FileSharingTest, ARecordLockWaitsForAnotherProgramsLockOnThoseRecordsOnly) {
    ASSERT_EQ(run_as_program([&] { rt::use_file(use, "users.dat", rt::UseKind::shared); }), 0);
    // Another node is writing record 2.
    fs.hold_lock("users.dat", record_size, record_size, LockKind::exclusive);
    const struct {
        const char* what;
        uint32_t first, count;
        bool had;
    } cases[] = {
        {"record 1", 1, 1, true},         {"record 3", 3, 1, true},      {"record 2", 2, 1, false},
        {"records 1 and 2", 1, 2, false}, {"every record", 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock runs on from case to case, so each wait is measured from its own start.
        const uint64_t started = now();
        const int code = run_as_program([&] {
            rt::lock_records(use, c.first, c.count, record_size);
            rt::unlock_records(use);
        });
        // A record's lock ends with 33, a lock violation, where a refused use ends with 32.
        EXPECT_EQ(code, c.had ? 0 : 33);
        EXPECT_EQ(now() - started >= lock_wait_ms, !c.had);
    }
    EXPECT_TRUE(test::machine().notices.lines.empty()) << "a record's lock is waited for in silence";
    // The use itself is not a record lock: letting go of the records keeps it.
    int other = -1;
    ASSERT_EQ(fs.open("users.dat", 2, other), 0);
    EXPECT_EQ(fs.lock(other, use_byte, 1, LockKind::exclusive), pc::backend::dos_lock_violation);
    EXPECT_EQ(fs.lock(other, 0, record_size, LockKind::exclusive), pc::backend::dos_ok) << "record 1 is free again";
}

// Another program that takes no locks puts a new users.dat in place.
void replace_behind_the_back(test::MemoryFileSystem& fs, const std::string& contents) {
    // The new contents are written under another name and then take over users.dat. An open made
    // earlier keeps the old file.
    fs.put("new.dat", contents);
    ASSERT_EQ(fs.replace("new.dat", "users.dat"), 0);
}

// The position has to survive the new open. After seek(1) the read gives record 12, the second of
// 11 to 14, and leaves the position at the third. The write then lands there in the next file,
// which becomes 21, 22, 7.
TEST_F(FileSharingTest, AFileReplacedUnderAProgramIsOpenedAnewBeforeItsNextReadOrWrite) {
    rt::RecordFile f;
    ASSERT_EQ(run_as_program([&] {
                  rt::assign(f, "users.dat");
                  rt::follow_name(f);
                  rt::reset(f, record_size);
                  rt::seek(f, 1);
              }),
              0);
    replace_behind_the_back(fs, records(11, 14));
    std::string read(record_size, '\0');
    ASSERT_EQ(run_as_program([&] { rt::read_record(f, read.data()); }), 0);
    EXPECT_EQ(read, record_bytes(12)) << "the second record of the file that has the name now";
    EXPECT_EQ(fs.count(Op::open), 2) << "opened anew";

    replace_behind_the_back(fs, records(21, 23));
    const std::string written = record_bytes(7);
    ASSERT_EQ(run_as_program([&] { rt::write_record(f, written.data()); }), 0);
    EXPECT_EQ(*fs.contents("users.dat"), records(21, 22) + written) << "the write went to the file named users.dat";
    EXPECT_EQ(fs.open_handles(), 1u);
}

// The same replacement without follow_name: the read still gives record 1 of the old file, and no
// second open is made.
TEST_F(FileSharingTest, AFileThatDoesNotFollowItsNameStaysWithTheFileItOpened) {
    rt::RecordFile f;
    ASSERT_EQ(run_as_program([&] {
                  rt::assign(f, "users.dat");
                  rt::reset(f, record_size);
              }),
              0);
    replace_behind_the_back(fs, records(11, 14));
    std::string read(record_size, '\0');
    ASSERT_EQ(run_as_program([&] { rt::read_record(f, read.data()); }), 0);
    EXPECT_EQ(read, record_bytes(1));
    EXPECT_EQ(fs.count(Op::open), 1);
}

// A lock on the replaced file guards nothing, since others now open the new one by name.
// try_sole_use therefore has to move the use to that file before it takes the exclusive lock.
TEST_F(FileSharingTest, AUseGoesOverToTheFileThatHasTheNameNow) {
    ASSERT_EQ(run_as_program([&] { rt::use_file(use, "users.dat", rt::UseKind::shared); }), 0);
    const int first = use.handle;
    replace_behind_the_back(fs, records(11, 14));
    bool sole = false;
    ASSERT_EQ(run_as_program([&] { sole = rt::try_sole_use(use); }), 0);
    EXPECT_TRUE(sole);
    EXPECT_NE(use.handle, first);
    EXPECT_EQ(fs.open_handles(), 1u) << "the old file's open is let go";
    // It is the new users.dat that is held now.
    int other = -1;
    ASSERT_EQ(fs.open("users.dat", 2, other), 0);
    EXPECT_EQ(fs.lock(other, use_byte, 1, LockKind::shared), pc::backend::dos_lock_violation);
}

// `halts` ends the run with error 101, `placed` is set before that, and `left` tells whether
// temp.dat is still there afterwards.
struct TemporaryCase {
    const char* what;
    bool halts, placed;
    bool left;
};

class TemporaryFiles : public FileSharingTest, public ::testing::WithParamInterface<TemporaryCase> {};

// Only the row with an error and without `placed` loses the file. A plain return keeps it even
// though `placed` is false.
TEST_P(TemporaryFiles, ATemporaryFileIsErasedOnlyWhenTheProgramStopsWithAnErrorBeforeItIsPlaced) {
    const TemporaryCase& c = GetParam();
    fs.put("temp.dat", "half");
    const int code = run_as_program([&] {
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

// The crash leaves run_as_program as an exception, so the TemporaryFile is destroyed on the way
// out. It must still not erase the file, because a killed process gets no chance to clean up.
TEST_F(FileSharingTest, AKillLeavesATemporaryFileWhereItIs) {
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

// A link is a second name for one file and is found whatever the case of its letters. A name that
// does not exist gives false, not an error.
TEST_F(FileSharingTest, TwoNamesAreTheSameFileOnlyAsALink) {
    fs.put("copy.dat", records(3));
    ASSERT_EQ(fs.link("users.dat", "old.dat"), 0);
    EXPECT_TRUE(rt::same_file("users.dat", "OLD.DAT"));
    EXPECT_FALSE(rt::same_file("users.dat", "copy.dat")) << "the same bytes are not the same file";
    EXPECT_FALSE(rt::same_file("users.dat", "none.dat"));
}

}  // namespace
