#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/usered_main.h"
#include "runtime/command_line.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"
#include "tests/unit/editor_commands_fixture.h"

// The commands as the sysop meets them: the whole of usered, keys typed at the console.

namespace {

using test::Op;

class CommandProgramTest : public ::testing::Test {
protected:
    void start(bool share, const std::vector<UserRecord>& records) {
        pc::backend::MachineConfig config;
        config.share_installed = share;
        test::start_test_machine(config, &fs);
        user_file =
            rt::SharedRecordFile(user_file_name, user_record_size);  // the last machine is gone, and its files with it
        fs.put("kv1.dat", "Kavro user editor\r\n");
        fs.put("users.dat", test::file_of(records));
    }

    int run_usered(std::string_view keys) {
        // A maintenance run asks nothing at start-up: every key goes to the editor.
        fs.put("kavro.cfg", "");
        rt::set_command_line({"usered", "/F"});
        test::machine().console.type(keys);
        return rt::run_program(usered_program);
    }

    std::vector<uint8_t> user_file_open_modes() const {
        std::vector<uint8_t> modes;
        for (const auto& e : fs.log)
            if (e.op == Op::open && e.name == "users.dat") modes.push_back(e.mode);
        return modes;
    }

    test::MemoryFileSystem fs;
};

TEST_F(CommandProgramTest, DeletingTheMiddleRecordShowsItsSuccessorAsRecordTwoOfTwo) {
    start(true, test::three_players());
    EXPECT_EQ(run_usered(".xyq"), 0);
    EXPECT_EQ(test::screen_text(40, 2, 20), "RECORD NUMBER 2 OF 2");
    EXPECT_EQ(test::screen_text(18, 4, 9), "HORTENSE ");
    test::expect_records(fs, {test::three_players()[0], test::three_players()[2]});
    EXPECT_EQ(fs.open_handles(), 0u);
}

TEST_F(CommandProgramTest, DeletingTheOnlyRecordEndsWithTheNoUsersMessage) {
    start(true, {test::three_players()[1]});
    EXPECT_EQ(run_usered("Xy"), 0);
    const std::string no_users = "There are no users yet.  Please run Kavro first.";
    EXPECT_EQ(test::screen_text(1, 1, no_users.size() + 1), no_users + " ");
    EXPECT_EQ(test::screen_row_text(2), std::string(80, ' '));
    EXPECT_FALSE(fs.exists("users.dat"));
    EXPECT_FALSE(fs.exists("temp.dat"));
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_FALSE(test::machine().console.keys_left());
}

TEST_F(CommandProgramTest, LaterOpensOfTheUserFileDenyNoneOnlyWithShare) {
    for (const bool share : {true, false}) {
        SCOPED_TRACE(share ? "SHARE" : "no SHARE");
        fs = test::MemoryFileSystem{};
        start(share, test::three_players());
        // A scan for a new alias, then a delete of the next record: each passes through the
        // file on an open of its own and then opens it for the session. At the start and
        // after the delete, the file's use has an open of its own ahead of the session's.
        EXPECT_EQ(run_usered("cHeron\r.xyq"), 0);
        const uint8_t later = share ? 66 : 2;
        EXPECT_EQ(user_file_open_modes(), (std::vector<uint8_t>{2, 2, later, later, later, later, later}));
        UserRecord expected = test::three_players()[0];
        expected.alias = "Heron";
        test::expect_records(fs, {expected, test::three_players()[2]});
    }
}

TEST_F(CommandProgramTest, EditsShowOnTheNextScreen) {
    start(true, test::five_players());
    EXPECT_EQ(run_usered("y +3\rd071595\rgely\riwi\reb\rq"), 0);
    EXPECT_EQ(test::screen_text(40, 2, 20), "RECORD NUMBER 3 OF 5");
    EXPECT_EQ(test::screen_text(18, 8, 9), "Bisexual ");
    EXPECT_EQ(test::screen_text(18, 9, 7), "ely    ");
    EXPECT_EQ(test::screen_text(18, 10, 3), "WI ");
    EXPECT_EQ(test::screen_text(63, 7, 10), "7/15/1995 ");
    UserRecord expected = test::five_players()[2];
    expected.last_call_day.set(15);
    expected.city = "ely";
    expected.state = "WI";
    expected.preference = 'B';
    std::vector<UserRecord> records = test::five_players();
    records[2] = expected;
    test::expect_records(fs, records);
}

}  // namespace

namespace {

constexpr uint64_t use_byte = uint64_t{1} << 40;

// A node that starts while a purge has the file waits for it; when the purge removed every
// player, and the file with them, the node finds no players rather than an error.
TEST_F(CommandProgramTest, ANodeThatWaitedForAPurgeOfEveryoneFindsNoUsers) {
    start(true, test::three_players());
    fs.hold_lock("users.dat", use_byte, 1, pc::backend::LockKind::exclusive);
    test::machine().waiter.while_asleep = [this](uint64_t elapsed) {
        if (elapsed < 500 || !fs.exists("users.dat")) return;
        fs.erase("users.dat");
        fs.release_held_locks();
    };
    EXPECT_EQ(run_usered(""), 0);
    const std::string no_users = "There are no users yet.  Please run Kavro first.";
    EXPECT_EQ(test::screen_text(1, 1, no_users.size()), no_users);
    EXPECT_GE(test::machine().clock.elapsed_ms, 500u) << "it waited for the purge";
    EXPECT_EQ(fs.open_handles(), 0u);
}

// The purge done and players left, the waiting node goes on with the new file.
TEST_F(CommandProgramTest, ANodeThatWaitedForAPurgeShowsTheFileItLeft) {
    start(true, test::three_players());
    fs.hold_lock("users.dat", use_byte, 1, pc::backend::LockKind::exclusive);
    test::machine().waiter.while_asleep = [this](uint64_t elapsed) {
        if (elapsed < 500 || fs.exists("temp.dat") || fs.locks_held() == 0) return;
        fs.put("temp.dat", test::file_of({test::three_players()[2]}));
        fs.replace("temp.dat", "users.dat");
        fs.release_held_locks();
    };
    EXPECT_EQ(run_usered("q"), 0);
    EXPECT_EQ(test::screen_text(40, 2, 20), "RECORD NUMBER 1 OF 1");
    EXPECT_EQ(test::screen_text(18, 4, 8), "HORTENSE");
}

}  // namespace
