/*
 * Checks three things that crash tests rely on: a second name for the same file, a simulated crash
 * at a chosen operation, and the run-time's link call built on the former. The first tests call
 * the file system directly and read its contents and log. The last one starts the test machine on
 * top of it, runs small programs and looks at their exit codes, the screen and the log.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

// The fake's second names and its kill, which the crash tests stand on.
namespace {

using Op = test::MemoryFileSystem::Op;
namespace dos = pc::backend;

TEST(MemoryFileSystemLink, ASecondNameSharesTheFileUntilOneNameIsReplaced) {
    test::MemoryFileSystem fs;
    fs.put("users.dat", "old players");
    fs.put("newuser.dat", "new players");
    EXPECT_EQ(fs.link("USERS.DAT", "Old.Dat"), 0);
    EXPECT_EQ(fs.contents("old.dat"), "old players");
    // The names come in order without regard to case; by raw byte values "Old.Dat" would stand
    // first.
    EXPECT_EQ(fs.file_names(), (std::vector<std::string>{"newuser.dat", "Old.Dat", "users.dat"}));
    // Replacing one name points it at the other file and leaves the old contents reachable under
    // the second name.
    EXPECT_EQ(fs.replace("newuser.dat", "users.dat"), 0);
    EXPECT_EQ(fs.contents("users.dat"), "new players");
    EXPECT_EQ(fs.contents("old.dat"), "old players") << "the second name keeps the old file";
    ASSERT_EQ(fs.log.size(), 2u);
    EXPECT_EQ(fs.log[0].op, Op::link);
    EXPECT_EQ(fs.log[0].name, "USERS.DAT");
    EXPECT_EQ(fs.log[0].target, "Old.Dat");
}

TEST(MemoryFileSystemLink, ALinkFailsOnATakenOrMissingName) {
    test::MemoryFileSystem fs;
    fs.put("users.dat", "a");
    fs.put("old.dat", "b");
    fs.add_directory("node1");
    // A target is taken if it is a file, the source itself in other capitals, or a directory. A
    // missing source gives file not found, a missing directory in the target path not found.
    const struct {
        const char* from;
        const char* to;
        int result;
    } cases[] = {{"users.dat", "OLD.DAT", dos::dos_access_denied},
                 {"users.dat", "Users.Dat", dos::dos_access_denied},
                 {"users.dat", "node1", dos::dos_access_denied},
                 {"nobody.dat", "x.dat", dos::dos_file_not_found},
                 {"users.dat", "node2\\x.dat", dos::dos_path_not_found}};
    for (const auto& c : cases) EXPECT_EQ(fs.link(c.from, c.to), c.result) << c.from << " -> " << c.to;
    EXPECT_EQ(fs.contents("old.dat"), "b");
    // Links have already been tried above, so the count of 1 starts here, at the moment of arming,
    // not at the first link ever made.
    fs.fail(1, dos::dos_general_failure, Op::link);
    EXPECT_EQ(fs.link("users.dat", "new.dat"), dos::dos_general_failure);
    EXPECT_FALSE(fs.exists("new.dat"));
}

TEST(MemoryFileSystemCrash, TheNthOperationStopsEverythingAndHasNoEffect) {
    test::MemoryFileSystem fs;
    fs.put("users.dat", "abc");
    // The open is operation 1, the write 2 and the erase 3, so the erase throws instead of
    // returning an error.
    fs.crash_at(3);
    int handle = -1;
    ASSERT_EQ(fs.open("users.dat", 2, handle), 0);
    size_t done = 0;
    ASSERT_EQ(fs.write(handle, "xy", 2, done), 0);
    EXPECT_THROW(fs.erase("users.dat"), test::MemoryFileSystem::Crash);
    EXPECT_EQ(fs.contents("users.dat"), "xyc") << "the earlier operations took effect, the erase none";
    EXPECT_EQ(fs.log.size(), 2u) << "the operation that never happened is not logged";
    EXPECT_EQ(fs.erase("users.dat"), 0) << "one crash only";
}

// Kept at namespace scope so that the lambdas below can use it without capturing anything.
rt::RecordFile linked;

// The run-time's form: the closed file keeps its name and gets a second one; a taken name
// ends the program with error 5, as a rename onto it does.
TEST(RecordFileLink, TheClosedFileGetsASecondNameOrTheProgramEndsWithError5) {
    test::MemoryFileSystem fs;
    test::start_test_machine({}, &fs);
    rt::console_start();
    rt::exit_proc = nullptr;
    fs.put("users.dat", "players");
    rt::assign(linked, "Users.Dat");
    EXPECT_EQ(rt::run_program([] { rt::link(linked, "old.dat"); }), 0);
    EXPECT_EQ(linked.name, "Users.Dat");
    EXPECT_EQ(fs.contents("old.dat"), "players");
    // The first run made old.dat, so this link meets a taken name, and the capitals do not help
    // it.
    EXPECT_EQ(rt::run_program([] { rt::link(linked, "OLD.DAT"); }), 5);
    // The message is exactly 36 characters long, the width read from row 1.
    EXPECT_EQ(test::screen_text(1, 1, 36), "Runtime error 5: file access denied.");
    EXPECT_EQ(fs.log.back().op, Op::link);
    EXPECT_EQ(fs.log.back().result, dos::dos_access_denied);
}

}  // namespace
