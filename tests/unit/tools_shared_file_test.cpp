/*
 * Runs each program through rt::run_program on an in-memory disk with a simulated clock and
 * console, then judges it by exit code, screen, failure log and the files left behind. start()
 * rebuilds all of that, so it comes before every run, also between the runs inside one test. The
 * two tests that go through the file operations first make one undisturbed run, to learn how many
 * operations there are and what the finished users.dat holds, and then repeat the run once per
 * operation with a fault or a signal placed there.
 */
#include <gtest/gtest.h>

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

// maint and convert beside nodes that have the user file, and when a file operation fails
// or a signal ends them half way: nothing changes while the file is in use, and no failed
// or signalled run leaves its temporary file.
namespace {

using test::file_of;
using test::player;

constexpr uint64_t use_byte = uint64_t{1} << 40;
// The "3 s" in `waiting` and the 12:00:03 in the expected log line both follow from this value, so
// the three change together.
constexpr uint32_t lock_wait_ms = 3000;
const std::string waiting = "users.dat is in use by another program; waiting up to 3 s (Ctrl-C gives up)";

struct Program {
    const char* what;
    void (*main)();
    const char* temporary;
};
const Program programs[] = {{"maint", maint_program, "temp.dat"}, {"convert", convert_program, "newuser.dat"}};

class ToolsSharedFile : public ::testing::TestWithParam<Program> {
protected:
    // Overwriting fs drops the locks, planned faults and operation log of the run before; the
    // object stays at the same address, which is the one the machine is given.
    void start() {
        fs = test::MemoryFileSystem{};
        pc::backend::MachineConfig config;
        config.lock_wait_ms = lock_wait_ms;
        test::start_test_machine(config, &fs);
        fs.current_directory = "/srv/kavro";
        test::machine().clock.start = test::on({7, 4, 1995});
        rt::exit_proc = nullptr;
        rt::set_command_line({"PROGRAM.EXE", "/D30"});
        // Half the players are gone for maint; for convert the bytes are an old file of
        // whole 1066-byte records.
        users = file_of({player("Stays", {7, 1, 1995}), player("Gone", {1, 1, 1990})});
        // Two 1070-byte records are 2140 bytes, and 2140 / 1066 * 1066 leaves 2132: whole old
        // records but not whole new ones, so convert accepts the file on its size alone.
        users.resize(users.size() / 1066 * 1066);
        fs.put("users.dat", users);
        fs.put("messages.dat", "7\r\n3\r\n");
    }
    void TearDown() override { rt::set_command_line({}); }
    bool screen_says(const std::string& text) const {
        // Rows count from 1, and the text has to start in the first column and fit on one row to
        // be found.
        for (int r = 1; r <= 25; ++r)
            if (test::screen_row_text(r).substr(0, text.size()) == text) return true;
        return false;
    }

    test::MemoryFileSystem fs;
    std::string users;
};

TEST_P(ToolsSharedFile, WhileANodeHasTheFileItWaitsThenEndsWith32AndChangesNothing) {
    start();
    // A shared hold is enough to keep convert out, since it asks for sole use.
    fs.hold_lock("users.dat", use_byte, 1, pc::backend::LockKind::shared);
    EXPECT_EQ(rt::run_program(GetParam().main), 32);
    EXPECT_GE(test::machine().clock.elapsed_ms, lock_wait_ms) << "it waited for the node";
    EXPECT_TRUE(screen_says(waiting));
    EXPECT_EQ(test::machine().notices.lines, std::vector<std::string>{waiting});
    EXPECT_TRUE(screen_says("users.dat is in use by another program; try again later."));
    EXPECT_EQ(fs.contents("users.dat"), users);
    EXPECT_EQ(fs.contents("messages.dat"), "7\r\n3\r\n");
    EXPECT_EQ(fs.file_names(), (std::vector<std::string>{"messages.dat", "users.dat"})) << "no file made";
    EXPECT_EQ(fs.open_handles(), 0u);
    // The time is the noon that test::on sets plus the 3000 ms waited on the simulated clock.
    EXPECT_EQ(test::machine().failure_log.lines,
              std::vector<std::string>{"1995-07-04 12:00:03 PROGRAM.EXE: /srv/kavro/users.dat is in use by another "
                                       "program (sharing violation); try again later, or let KAVRO_LOCK_WAIT wait "
                                       "longer"});

    // The node gone, the same run goes through, and says nothing.
    start();
    EXPECT_EQ(rt::run_program(GetParam().main), 0);
    // For convert the two records grow from 2132 to 2140 bytes.
    EXPECT_NE(fs.contents("users.dat"), users);
    EXPECT_TRUE(test::machine().failure_log.lines.empty());
    EXPECT_TRUE(test::machine().notices.lines.empty());
}

TEST_P(ToolsSharedFile, CtrlCWhileItWaitsEndsItAtOnceWith130AndChangesNothing) {
    start();
    fs.hold_lock("users.dat", use_byte, 1, pc::backend::LockKind::shared);
    // The key arrives one second into the wait; keys_left() keeps a second Ctrl-C from being
    // queued while the first is still unread.
    test::machine().waiter.while_asleep = [](uint64_t elapsed) {
        if (elapsed >= 1000 && !test::machine().console.keys_left()) test::machine().console.type("\x03");
    };
    // 130 is 128 + 2, the shell's convention for a program ended by SIGINT.
    EXPECT_EQ(rt::run_program(GetParam().main), 130);
    EXPECT_LT(test::machine().clock.elapsed_ms, lock_wait_ms) << "before the wait ran out";
    EXPECT_TRUE(screen_says(waiting));
    EXPECT_FALSE(screen_says("users.dat is in use by another program; try again later."));
    EXPECT_EQ(fs.contents("users.dat"), users);
    EXPECT_EQ(fs.contents("messages.dat"), "7\r\n3\r\n");
    EXPECT_EQ(fs.file_names(), (std::vector<std::string>{"messages.dat", "users.dat"})) << "no file made";
}

TEST_P(ToolsSharedFile, AFailureAtAnyFileOperationLeavesNoTemporaryFile) {
    start();
    ASSERT_EQ(rt::run_program(GetParam().main), 0);
    const std::string after = fs.contents("users.dat").value();
    // Every run starts from the same files and clock, so this count reaches each operation of the
    // undisturbed run, and `after` is the one other content users.dat may have.
    const size_t operations = fs.log.size();
    int failed = 0;
    for (size_t n = 1; n <= operations; ++n) {
        SCOPED_TRACE(testing::Message() << "operation " << n << " fails");
        start();
        fs.fail(static_cast<int>(n), pc::backend::dos_write_fault);
        const int code = rt::run_program(GetParam().main);
        const std::vector<std::string>& said = test::machine().failure_log.lines;
        // A run may get over a failed operation and still end with 0, but then it must have logged
        // nothing.
        if (code != 0) {
            ++failed;
            ASSERT_EQ(said.size(), 1u) << "exit code " << code;
            EXPECT_NE(said[0].find(" PROGRAM.EXE: Runtime error " + std::to_string(code) + ": "), std::string::npos)
                << said[0];
        } else {
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty log.
            EXPECT_TRUE(said.empty()) << said.front();
        }
        // A missing users.dat becomes a text that equals neither version, so the next check
        // reports it.
        const std::string now = fs.contents("users.dat").value_or("(none)");
        EXPECT_TRUE(now == users || now == after) << now.size() << " bytes";
        EXPECT_FALSE(fs.exists(GetParam().temporary));
    }
    // Without a lower bound the loop would also pass if the planned faults never reached the
    // program.
    EXPECT_GT(failed, 8);
}

// SIGINT, SIGTERM or SIGHUP at any file operation: the host erases the temporary file that
// the program named to it, as the signal ends the program, and users.dat is whole.
TEST_P(ToolsSharedFile, ASignalAtAnyFileOperationLeavesNoTemporaryFile) {
    start();
    ASSERT_EQ(rt::run_program(GetParam().main), 0);
    const std::string after = fs.contents("users.dat").value();
    const size_t operations = fs.log.size();
    for (size_t n = 1; n <= operations; ++n) {
        SCOPED_TRACE(testing::Message() << "a signal at operation " << n);
        start();
        fs.signal_at(static_cast<int>(n));
        // The signal shows up here as an exception that leaves run_program, so a run that ended
        // normally at any n fails the test.
        EXPECT_THROW(rt::run_program(GetParam().main), test::MemoryFileSystem::Crash);
        const std::string now = fs.contents("users.dat").value_or("(none)");
        EXPECT_TRUE(now == users || now == after) << now.size() << " bytes";
        EXPECT_FALSE(fs.exists(GetParam().temporary));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ToolsSharedFile, ::testing::ValuesIn(programs),
                         [](const auto& test_info) { return std::string(test_info.param.what); });

}  // namespace
