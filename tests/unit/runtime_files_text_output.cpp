/*
 * Runs text-file output on an in-memory file system and checks the bytes stored, the number of
 * writes and the exit code. Lines gather in a buffer that reaches the file once 4096 bytes are
 * waiting or at the close. An I/O error ends the program instead of returning to the caller, so
 * each test passes its body to `run` and compares the code that comes back. The fixture owns both
 * the file system and the file variable, and the bodies reach them by reference.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

namespace {

using Op = test::MemoryFileSystem::Op;

const auto run = test::run_as_program;

class TextOutput : public ::testing::Test {
protected:
    // The exit handler is a runtime global that outlives a fixture, so each test starts with none.
    void SetUp() override {
        test::start_test_machine({}, &fs);
        rt::console_start();
        rt::exit_proc = nullptr;
    }
    test::MemoryFileSystem fs;
    rt::TextFile t;
};

TEST_F(TextOutput, LinesEndWithCrLfAndReachTheFileAtClose) {
    fs.put("messages.dat", "17\r\n4\r\nold text that goes\r\n");
    EXPECT_EQ(run([&] {
                  rt::assign(t, "MESSAGES.DAT");
                  rt::rewrite(t);
                  EXPECT_EQ(fs.contents("messages.dat"), "") << "truncated";
                  rt::write_line(t, "0");
                  rt::write_line(t, "0");
                  rt::write_line(t, "");
                  // The three lines make 3 + 3 + 2 = 8 bytes, far below a block, so the file stays
                  // empty until the close.
                  EXPECT_EQ(fs.contents("messages.dat"), "");
                  rt::close(t);
              }),
              0);
    EXPECT_EQ(fs.contents("messages.dat"), "0\r\n0\r\n\r\n");
    EXPECT_EQ(fs.file_names(), std::vector<std::string>{"messages.dat"}) << "the existing entry is kept";
    EXPECT_EQ(fs.count(Op::write), 1);
    EXPECT_EQ(fs.open_handles(), 0u);
}

TEST_F(TextOutput, LongOutputGoesOutInBlocksAsItGrows) {
    // Lines of 1002 bytes with their CR LF: a block goes out after the fifth and the tenth.
    const std::string line(1000, 'x');
    EXPECT_EQ(run([&] {
                  rt::assign(t, "big.txt");
                  rt::rewrite(t);
                  for (int i = 0; i < 9; ++i) rt::write_line(t, line);
                  EXPECT_EQ(fs.count(Op::write), 1) << "a block each time 4096 bytes are waiting";
                  rt::write_line(t, line);
                  EXPECT_EQ(fs.count(Op::write), 2);
                  rt::close(t);
              }),
              0);
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += line + "\r\n";
    EXPECT_EQ(fs.contents("big.txt"), expected);
    // Each write takes everything waiting, not just 4096 bytes: five lines are 5010 bytes, so two
    // writes carry all 10020.
    EXPECT_EQ(fs.count(Op::write), 2) << "nothing was left for the close";
}

TEST_F(TextOutput, ErrorsEndTheProgramWithTheirNumbers) {
    // `op` and `error` describe a fault to arm before the action; an `error` of 0 arms none, and
    // the code then comes from the runtime's own checks.
    const struct {
        const char* what;
        Op op;
        int error;
        uint64_t free_space;
        std::function<void(rt::TextFile&)> action;
        int code;
    } cases[] = {
        {"a file that cannot be created", Op::create, 5, UINT64_MAX, [](rt::TextFile& f) { rt::rewrite(f); }, 5},
        {"a write fault at close", Op::write, 29, UINT64_MAX,
         [](rt::TextFile& f) {
             rt::rewrite(f);
             rt::write_line(f, "0");
             rt::close(f);
         },
         29},
        {"a full disk", Op::write, 0, 3,
         [](rt::TextFile& f) {
             // Two lines need 6 bytes and the disk takes 3. No fault is armed, so the short write
             // itself becomes error 101.
             rt::rewrite(f);
             rt::write_line(f, "0");
             rt::write_line(f, "0");
             rt::close(f);
         },
         101},
        {"writing to a file that is not open", Op::write, 0, UINT64_MAX,
         [](rt::TextFile& f) { rt::write_line(f, "0"); }, 105},
        {"writing to a file open for input", Op::write, 0, UINT64_MAX,
         [](rt::TextFile& f) {
             rt::reset(f);
             rt::write_line(f, "0");
         },
         105},
        {"reading a file open for output", Op::read, 0, UINT64_MAX,
         [](rt::TextFile& f) {
             rt::rewrite(f);
             rt::Text line;
             rt::read_line(f, line);
         },
         104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned in place: the machine was given the address of `fs`, which stays valid.
        fs = test::MemoryFileSystem{};
        fs.put("messages.dat", "9\r\n");
        fs.free_space = c.free_space;
        if (c.error) fs.fail(1, c.error, c.op);
        rt::assign(t, "messages.dat");
        bool went_on = false;
        EXPECT_EQ(run([&] {
                      c.action(t);
                      went_on = true;
                  }),
                  c.code);
        EXPECT_FALSE(went_on);
        // Only these two codes arise in a close. The other cases stop earlier, so their handles
        // are not checked.
        if (c.code == 29 || c.code == 101) {
            EXPECT_EQ(fs.open_handles(), 0u) << "the close closes the file all the same";
        }
    }
}

}  // namespace
