#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/usered_main.h"
#include "runtime/command_line.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "runtime/record_pass.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"
#include "tests/unit/editor_commands_fixture.h"

// usered killed, or failing, at any file operation of a run that deletes or edits a record,
// alone or beside another node: users.dat is always there and whole, holding every player
// as before or as the run made it, each once and in order, and no temporary file is left
// by a failure. Only deleting the last player may leave no file.

namespace {

using test::Op;

struct Outcome {
    bool crashed = false;
    int code = 0;
    std::vector<test::MemoryFileSystem::Operation> log;
};

// What goes wrong in a run: a kill at file operation `crash_at` or a write fault at
// `fail_at` (0: none); `other_node` has the user file in use beside it.
struct Trouble {
    int crash_at = 0;
    int fail_at = 0;
    bool other_node = false;
};

constexpr uint64_t use_byte = uint64_t{1} << 40;

std::vector<UserRecord> players(int count) {
    std::vector<UserRecord> list;
    for (int n = 1; n <= count; ++n) {
        const std::string alias = "Player" + std::to_string(n);
        list.push_back(test::player("MARTHA", alias.c_str(), static_cast<uint8_t>(n)));
    }
    return list;
}

class DeleteCrashTest : public ::testing::Test {
protected:
    void TearDown() override { rt::set_command_line({}); }

    // The whole of usered in a maintenance run on fresh files, with the sysop's keys.
    Outcome run(const std::string& users, std::string_view keys, Trouble trouble = {}) {
        fs = test::MemoryFileSystem{};
        test::start_test_machine({}, &fs);
        user_file =
            rt::SharedRecordFile(user_file_name, user_record_size);  // the last machine is gone, and its files with it
        rt::exit_proc = nullptr;
        fs.put("kavro.cfg", "");
        fs.put("kv1.dat", "Kavro user editor\r\n");
        fs.put("users.dat", users);
        rt::set_command_line({"usered", "/F"});
        test::machine().console.type(keys);
        // A pause drops the keys typed ahead: beside another node, where a refused delete
        // pauses, the sysop types one key at a time.
        test::machine().console.one_key_per_wait = trouble.other_node;
        if (trouble.other_node) fs.hold_lock("users.dat", use_byte, 1, pc::backend::LockKind::shared);
        if (trouble.crash_at) fs.crash_at(trouble.crash_at);
        if (trouble.fail_at) fs.fail(trouble.fail_at, pc::backend::dos_write_fault);
        Outcome o;
        try {
            o.code = rt::run_program(usered_program);
            if (!trouble.fail_at) {
                EXPECT_EQ(o.code, 0);
            }
        } catch (const test::MemoryFileSystem::Crash&) {
            o.crashed = true;
        }
        o.log = fs.log;
        return o;
    }

    // temp.dat is written in pieces of the pass buffer; the session after the delete reads
    // single records again.
    static void expect_pass_in_pieces(const std::vector<test::MemoryFileSystem::Operation>& log, uint64_t bytes) {
        int temp = -1, session = -1;
        for (const auto& e : log) {
            if (e.op == Op::create && e.name == "temp.dat") temp = e.handle;
            if (e.op == Op::open && e.name == "users.dat") session = e.handle;
        }
        std::vector<uint64_t> writes;
        for (const auto& e : log) {
            if (e.op == Op::write && e.handle == temp) writes.push_back(e.done);
            if (e.op == Op::read && e.handle == session) {
                EXPECT_EQ(e.amount, sizeof(UserRecord));
            }
        }
        ASSERT_EQ(writes.size(), (bytes + rt::RecordPass::buffer_bytes - 1) / rt::RecordPass::buffer_bytes);
        for (size_t i = 0; i + 1 < writes.size(); ++i) EXPECT_EQ(writes[i], rt::RecordPass::buffer_bytes);
        EXPECT_EQ(writes.back(), bytes - (writes.size() - 1) * rt::RecordPass::buffer_bytes);
    }

    test::MemoryFileSystem fs;
};

TEST_F(DeleteCrashTest, KilledAtAnyFileOperationTheUserFileHoldsTheOldOrTheNewPlayersWhole) {
    const struct {
        const char* what;
        int count;
        const char* keys;
        int deleted;  // from 1
    } cases[] = {
        // 130 records fill the pass buffer twice over; the deleted one lies in the first,
        // across the edge of two, or in the last buffer.
        {"record 1 of 130", 130, "xyq", 1},
        {"record 62 of 130, across two buffers", 130, "y62\rxyq", 62},
        {"the last of 130", 130, "y130\rxyq", 130},
        {"record 2 of 3", 3, ".xyq", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<UserRecord> before = players(c.count);
        std::vector<UserRecord> after = before;
        after.erase(after.begin() + (c.deleted - 1));
        const std::string old_file = test::file_of(before);
        const std::string new_file = test::file_of(after);

        const Outcome clean = run(old_file, c.keys);
        ASSERT_FALSE(clean.crashed);
        test::expect_records(fs, after);
        ASSERT_FALSE(fs.exists("temp.dat"));
        expect_pass_in_pieces(clean.log, new_file.size());

        std::set<Op> killed_in_delete;
        bool inside_delete = false;
        for (size_t n = 1; n <= clean.log.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "killed at operation " << n);
            const test::MemoryFileSystem::Operation& op = clean.log[n - 1];
            if (op.op == Op::create && op.name == "temp.dat") inside_delete = true;
            if (inside_delete) killed_in_delete.insert(op.op);
            if (op.op == Op::replace) inside_delete = false;

            ASSERT_TRUE(run(old_file, c.keys, {.crash_at = static_cast<int>(n)}).crashed);
            const std::optional<std::string> users = fs.contents("users.dat");
            ASSERT_TRUE(users.has_value()) << "users.dat is missing";
            EXPECT_EQ(users->size() % sizeof(UserRecord), 0u) << "a partial record";
            EXPECT_TRUE(*users == old_file || *users == new_file)
                << "users.dat holds " << users->size() / sizeof(UserRecord) << " records, neither set";
        }
        // The kills fell on every kind of step of the replacement.
        for (const Op step : {Op::create, Op::read, Op::write, Op::flush, Op::close, Op::replace})
            EXPECT_TRUE(killed_in_delete.contains(step)) << "no kill at a step of kind " << static_cast<int>(step);
    }
}

TEST_F(DeleteCrashTest, DeletingTheOnlyPlayerKilledAnywhereLeavesTheOldFileWholeOrNone) {
    const std::string old_file = test::file_of(players(1));
    const Outcome clean = run(old_file, "xy");
    ASSERT_FALSE(clean.crashed);
    ASSERT_FALSE(fs.exists("users.dat"));
    ASSERT_FALSE(fs.exists("temp.dat"));
    int erases_killed = 0;
    for (size_t n = 1; n <= clean.log.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "killed at operation " << n);
        if (clean.log[n - 1].op == Op::erase) ++erases_killed;
        ASSERT_TRUE(run(old_file, "xy", {.crash_at = static_cast<int>(n)}).crashed);
        const std::optional<std::string> users = fs.contents("users.dat");
        if (users) {
            EXPECT_TRUE(*users == old_file) << "users.dat is not the old file";
        }
    }
    EXPECT_EQ(erases_killed, 2) << "the kills fell on the erase of temp.dat and of users.dat";
}

// A failure at any file operation of the delete ends the run with its number; the user file
// is the old one or the new one, and the failed replacement leaves no temp.dat.
TEST_F(DeleteCrashTest, AFailureAtAnyFileOperationOfTheDeleteLeavesNoTemporaryFile) {
    const std::string old_file = test::file_of(players(130));
    std::vector<UserRecord> after = players(130);
    after.erase(after.begin() + 61);
    const std::string new_file = test::file_of(after);
    const Outcome clean = run(old_file, "y62\rxyq");
    int failed = 0;
    for (size_t n = 1; n <= clean.log.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "operation " << n << " fails");
        if (run(old_file, "y62\rxyq", {.fail_at = static_cast<int>(n)}).code != 0) ++failed;
        const std::optional<std::string> users = fs.contents("users.dat");
        ASSERT_TRUE(users.has_value());
        EXPECT_TRUE(*users == old_file || *users == new_file);
        EXPECT_FALSE(fs.exists("temp.dat")) << "the failed run left its temporary file";
    }
    EXPECT_GT(failed, 20);
}

// Beside another node an edit lands whole or not at all wherever it is killed, and the
// delete, refused, changes nothing.
TEST_F(DeleteCrashTest, KilledAnywhereBesideAnotherNodeTheUserFileIsWhole) {
    const std::vector<UserRecord> before = players(5);
    std::vector<UserRecord> edited = before;
    edited[1].city = "Fargo";
    const struct {
        const char* what;
        const char* keys;
        std::string after;
    } cases[] = {
        {"the city of record 2", ".gFargo\rq", test::file_of(edited)},
        {"a refused delete of record 2", ".xy q", test::file_of(before)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string old_file = test::file_of(before);
        const Outcome clean = run(old_file, c.keys, {.other_node = true});
        ASSERT_FALSE(clean.crashed);
        ASSERT_EQ(fs.contents("users.dat"), c.after);
        ASSERT_EQ(fs.count(Op::create), 0) << "no replacement beside the other node";
        for (size_t n = 1; n <= clean.log.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "killed at operation " << n);
            ASSERT_TRUE(run(old_file, c.keys, {.crash_at = static_cast<int>(n), .other_node = true}).crashed);
            const std::optional<std::string> users = fs.contents("users.dat");
            ASSERT_TRUE(users.has_value());
            EXPECT_TRUE(*users == old_file || *users == c.after);
        }
    }
}

}  // namespace
