/*
 * Kills maint and convert at one file operation after another and compares what is left on an
 * in-memory disk with the files before and after an undisturbed run. The undisturbed run comes
 * first, because it supplies both the finished contents and the number of operations to try. The
 * fixture's disk is the shared state: run rebuilds it, the program changes it, and the test must
 * read it before calling run again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/command_line.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"
#include "tests/unit/tools_players.h"
#include "tools/convert_main.h"
#include "tools/maint_main.h"

// A program killed at any of its file operations leaves every player in a complete file:
// maint leaves users.dat whole as it was or whole as the purge made it; convert leaves the
// players in a complete users.dat of the old layout, or in a complete new users.dat with
// the old file complete in old.dat.
namespace {

using test::file_of;
using test::player;

struct Outcome {
    bool crashed = false;
    // Length of the file system's log; the undisturbed run's value is the upper bound of the crash
    // loop.
    size_t operations = 0;
};

class Crash : public ::testing::Test {
protected:
    // The command line outlives the fixture, so it is emptied to keep /D30 from reaching a later
    // test.
    void TearDown() override { rt::set_command_line({}); }

    // Runs the program on fresh files, stopped dead at operation `crash_at` (0: never).
    Outcome run(void (*program)(), const std::vector<std::pair<std::string, std::string>>& files, int crash_at) {
        // A new disk also starts a new log, so operation n means the same step in each run.
        fs = test::MemoryFileSystem{};
        test::start_test_machine({}, &fs);
        test::machine().clock.start = test::on({7, 4, 1995});
        rt::exit_proc = nullptr;
        for (const auto& [name, contents] : files) fs.put(name, contents);
        if (crash_at) fs.crash_at(crash_at);
        Outcome o;
        try {
            EXPECT_EQ(rt::run_program(program), 0);
        } catch (const test::MemoryFileSystem::Crash&) {
            // The crash leaves run_program as an exception, so the exit code is checked only for
            // runs that return.
            o.crashed = true;
        }
        o.operations = fs.log.size();
        return o;
    }

    test::MemoryFileSystem fs;
};

// Indexes divisible by removed_every are the absent players, so 130 and 2 give 65 of them, 3 and 1
// give all three, and 0 gives none.
std::vector<UserRecord> players(int count, int removed_every) {
    std::vector<UserRecord> list;
    for (int n = 0; n < count; ++n) {
        // The zero test must come first, since n % 0 is undefined.
        const bool removed = removed_every && n % removed_every == 0;
        list.push_back(player(removed ? "Gone" : "Stays", removed ? test::Date{1, 1, 1990} : test::Date{7, 1, 1995}));
    }
    return list;
}

TEST_F(Crash, MaintKilledAtAnyFileOperationLeavesTheOldOrTheNewUserFileWhole) {
    const struct {
        const char* what;
        std::vector<UserRecord> players;
    } cases[] = {
        {"half removed, over several buffer fills", players(130, 2)},
        {"everyone removed", players(3, 1)},
        {"nobody removed", players(5, 0)},
    };
    // On 4 July 1995 the players called Stays are 3 days absent and those called Gone 2014, on
    // either side of 30.
    rt::set_command_line({"MAINT.EXE", "/D30"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = file_of(c.players);
        const Outcome clean = run(maint_program, {{"users.dat", before}}, 0);
        ASSERT_FALSE(clean.crashed);
        // Copied before the loop replaces fs. It is empty when everyone is removed, because maint
        // then leaves no users.dat.
        const std::optional<std::string> after = fs.contents("users.dat");
        // Keeps the loop below from passing by having next to nothing to try.
        ASSERT_GT(clean.operations, 5u);
        for (int n = 1; n <= static_cast<int>(clean.operations); ++n) {
            SCOPED_TRACE(testing::Message() << "killed at operation " << n);
            ASSERT_TRUE(run(maint_program, {{"users.dat", before}}, n).crashed);
            const std::optional<std::string> users = fs.contents("users.dat");
            // A missing users.dat is accepted only where the undisturbed run also ends without
            // one.
            if (users) {
                EXPECT_TRUE(*users == before || (after && *users == *after)) << users->size() << " bytes";
            } else {
                EXPECT_FALSE(after.has_value()) << "users.dat is missing although players stay";
            }
        }
    }
}

TEST_F(Crash, ConvertKilledAtAnyFileOperationKeepsEveryPlayerInACompleteFile) {
    std::string before;
    // The old layout is made by keeping the first 1066 of a record's 1070 bytes.
    for (const UserRecord& r : players(140, 3)) before += test::bytes_of(r).substr(0, 1066);
    const std::vector<std::pair<std::string, std::string>> files = {{"users.dat", before},
                                                                    {"messages.dat", "3\r\n1\r\n"}};
    const Outcome clean = run(convert_program, files, 0);
    ASSERT_FALSE(clean.crashed);
    const std::string after = fs.contents("users.dat").value();
    // If both contents were equal, the two branches below could not tell an untouched file from a
    // converted one.
    ASSERT_NE(after, before);
    for (int n = 1; n <= static_cast<int>(clean.operations); ++n) {
        SCOPED_TRACE(testing::Message() << "killed at operation " << n);
        ASSERT_TRUE(run(convert_program, files, n).crashed);
        const std::optional<std::string> users = fs.contents("users.dat");
        const std::optional<std::string> old = fs.contents("old.dat");
        ASSERT_TRUE(users.has_value()) << "there is always a users.dat";
        if (*users == before) {
            EXPECT_TRUE(!old || *old == before);
        } else {
            EXPECT_EQ(*users, after);
            // An absent old.dat fails here too, since an empty optional equals no string.
            EXPECT_EQ(old, before) << "the new users.dat comes only after old.dat";
        }
    }
}

}  // namespace
