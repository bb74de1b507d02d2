/*
 * Checks how a program run by rt::run_program ends, whether its main returns, halts or meets an
 * I/O error: the exit code, the message on the screen, the line in the failure log and the exit
 * handlers that run. The mains of the error table and the handlers are plain functions without
 * captures, so they reach the file system through `files` and report through `went_on` and
 * `events`. fresh() resets this shared state before each test and before each row of the table.
 * Handlers form a chain through rt::exit_proc, each putting back the one that was there before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/command_line.h"
#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_machine.h"

namespace {

using Op = test::MemoryFileSystem::Op;
// users.dat gets two records of this size in fresh(), so the third read in a row fails.
constexpr uint16_t record_size = 1070;

// Points at the fixture's file system without owning it; set by fresh() and cleared in TearDown.
test::MemoryFileSystem* files = nullptr;
// Set after the call that should fail, so it stays false when the program really ended there.
bool went_on = false;

// When a failed open has been arranged, the program ends inside reset and this does not return.
void open_users(rt::RecordFile& f) {
    rt::assign(f, "users.dat");
    rt::reset(f, record_size);
}

// read_record gets a bare pointer and no size, so the buffer must hold a whole record of the size
// given to reset.
void read_one(rt::RecordFile& f) {
    std::string record(record_size, '\0');
    rt::read_record(f, record.data());
}

// One main that fails, with the exit code and the texts it must leave on the screen and in the
// log.
struct ErrorCase {
    const char* what;
    // A function pointer, so the lambdas in the table cannot capture.
    void (*main_procedure)();
    int code;
    const char* message;
    const char* file;  // the file as the failure log names it, with what the host knows of it
};

using Cause = pc::backend::HostCause;

// Each main ends in one I/O error; `went_on` shows whether anything after it ran.
const ErrorCase error_cases[] = {
    {"a missing file",
     [] {
         rt::RecordFile f;
         rt::assign(f, "nobody.dat");
         rt::reset(f, record_size);
         went_on = true;
     },
     2, "Runtime error 2: file not found.", "/srv/kavro/nobody.dat: missing"},
    {"a missing directory",
     [] {
         rt::RecordFile f;
         rt::assign(f, "NODE9\\USERS.DAT");
         rt::reset(f, record_size);
         went_on = true;
     },
     3, "Runtime error 3: path not found.", "/srv/kavro/NODE9/USERS.DAT: no directory NODE9 in /srv/kavro"},
    {"too many open files",
     [] {
         // The failure is arranged before the open. The number becomes the exit code, and the
         // cause supplies the words after the path.
         files->fail(1, 4, Op::open, Cause::too_many_open_files);
         rt::RecordFile f;
         open_users(f);
         went_on = true;
     },
     4, "Runtime error 4: too many open files.", "/srv/kavro/users.dat: too many open files"},
    {"a file the account may not open",
     [] {
         // Error 5 covers several rows; only the words after the path tell a lack of permission
         // from a read-only file system or a directory.
         files->fail(1, 5, Op::open, Cause::permission_denied);
         rt::RecordFile f;
         open_users(f);
         went_on = true;
     },
     5, "Runtime error 5: file access denied.", "/srv/kavro/users.dat: permission denied"},
    {"a file created on a read-only file system",
     [] {
         // Asked for as Temp.Dat but logged as temp.dat, the spelling of the file that exists.
         files->fail(1, 5, Op::create, Cause::read_only);
         rt::RecordFile f;
         rt::assign(f, "Temp.Dat");
         rt::rewrite(f, record_size);
         went_on = true;
     },
     5, "Runtime error 5: file access denied.", "/srv/kavro/temp.dat: read-only file system"},
    {"a rename onto an existing name",
     [] {
         // Users.Dat meets the existing users.dat although the case differs. The log names the
         // file being renamed, not the target.
         rt::RecordFile f;
         rt::assign(f, "temp.dat");
         rt::rename(f, "Users.Dat");
         went_on = true;
     },
     5, "Runtime error 5: file access denied.", "/srv/kavro/temp.dat"},
    {"writing a file opened read-only",
     [] {
         // The mode counts when the file is opened, so it is set first. The open works and the
         // write fails; fresh() and TearDown put the mode back to 2.
         rt::file_mode = 64;
         rt::RecordFile f;
         open_users(f);
         rt::write_record(f, std::string(record_size, 'w').data());
         went_on = true;
     },
     5, "Runtime error 5: file access denied.", "/srv/kavro/users.dat"},
    {"a directory opened as a file",
     [] {
         files->add_directory("Kv1.Dat");
         rt::TextFile t;
         rt::assign(t, "kv1.dat");
         rt::reset(t, 0);
         went_on = true;
     },
     5, "Runtime error 5: file access denied.", "/srv/kavro/Kv1.Dat: a directory, not a file"},
    {"an invalid handle",
     [] {
         // The open succeeds and the seek fails. No host cause is given, so the log shows the path
         // alone.
         files->fail(1, 6, Op::seek);
         rt::RecordFile f;
         open_users(f);
         rt::seek(f, 1);
         went_on = true;
     },
     6, "Runtime error 6: invalid file handle.", "/srv/kavro/users.dat"},
    {"an invalid access code",
     [] {
         rt::TextFile t;
         rt::assign(t, "users.dat");
         rt::reset(t, 7);
         went_on = true;
     },
     12, "Runtime error 12: invalid file access code.", "/srv/kavro/users.dat"},
    {"a write fault",
     [] {
         files->fail(1, 29, Op::write, Cause::io_error);
         rt::RecordFile f;
         open_users(f);
         rt::write_record(f, std::string(record_size, 'w').data());
         went_on = true;
     },
     29, "Runtime error 29: write fault.", "/srv/kavro/users.dat: input/output error"},
    {"a read fault",
     [] {
         files->fail(1, 30, Op::read);
         rt::RecordFile f;
         open_users(f);
         read_one(f);
         went_on = true;
     },
     30, "Runtime error 30: read fault.", "/srv/kavro/users.dat"},
    {"a sharing violation",
     [] {
         files->fail(1, 32, Op::open);
         rt::RecordFile f;
         open_users(f);
         went_on = true;
     },
     32, "Runtime error 32: sharing violation.", "/srv/kavro/users.dat"},
    {"a lock violation",
     [] {
         files->fail(1, 33, Op::seek);
         rt::RecordFile f;
         open_users(f);
         rt::seek(f, 1);
         went_on = true;
     },
     33, "Runtime error 33: lock violation.", "/srv/kavro/users.dat"},
    {"reading past the end",
     [] {
         // users.dat holds two records: the first two reads succeed and the third finds nothing,
         // which gives 100.
         rt::RecordFile f;
         open_users(f);
         read_one(f);
         read_one(f);
         read_one(f);
         went_on = true;
     },
     100, "Runtime error 100: disk read error.", "/srv/kavro/users.dat"},
    {"a short write",
     [] {
         // With free_space at 10 a record of 1070 bytes cannot be written in full, and the short
         // write gives 101.
         files->free_space = 10;
         rt::RecordFile f;
         open_users(f);
         rt::write_record(f, std::string(record_size, 'w').data());
         went_on = true;
     },
     101, "Runtime error 101: disk write error.", "/srv/kavro/users.dat: the disk is full"},
    {"a record file that is not open",
     [] {
         // Assigned but never reset, so there is a name for the log but no open file to read.
         rt::RecordFile f;
         rt::assign(f, "users.dat");
         read_one(f);
         went_on = true;
     },
     103, "Runtime error 103: file not open.", "/srv/kavro/users.dat"},
    {"a text file that is not open",
     [] {
         // kv1.dat does not exist either, yet the error is 104: reading a line opens nothing and
         // fails because the file is not open. The log still adds that it is missing.
         rt::TextFile t;
         rt::assign(t, "kv1.dat");
         rt::Text line;
         rt::read_line(t, line);
         went_on = true;
     },
     104, "Runtime error 104: file not open for input.", "/srv/kavro/kv1.dat: missing"},
};

// What the handlers did, in order, each entry with the exit code that handler saw.
std::vector<std::string> events;
// The handler each one replaced. They are globals because a handler takes no arguments.
rt::ExitProc saved_first = nullptr;
rt::ExitProc saved_second = nullptr;
rt::ExitProc saved_third = nullptr;

// Putting the earlier handler back is what passes the chain on; without it the handlers installed
// before this one would be lost.
void first_handler() {
    rt::exit_proc = saved_first;
    events.push_back("first:" + std::to_string(rt::exit_code()));
}

void second_handler() {
    rt::exit_proc = saved_second;
    events.push_back("second:" + std::to_string(rt::exit_code()));
}

void third_handler() {
    rt::exit_proc = saved_third;
    events.push_back("third:" + std::to_string(rt::exit_code()));
}

// The earlier handler is put back before the halt, as nothing after the halt runs. The handlers
// still to come see 7.
void halting_handler() {
    rt::exit_proc = saved_second;
    events.push_back("halting:" + std::to_string(rt::exit_code()));
    rt::halt(7);
}

// The old handler must be saved before it is replaced; the other way round a handler would be
// saved as its own predecessor.
void install(rt::ExitProc& saved, rt::ExitProc handler) {
    saved = rt::exit_proc;
    rt::exit_proc = handler;
}

class ProgramExit : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // These globals outlive the fixture. A mode, a handler or a pointer to the destroyed file
    // system would otherwise reach the next test.
    void TearDown() override {
        rt::file_mode = 2;
        rt::exit_proc = nullptr;
        files = nullptr;
    }

    // A new machine over a new file system holding the user file and a temporary file.
    void fresh() {
        // Assigning a new file system also wipes its current directory and files, so those are set
        // after this line.
        fs = test::MemoryFileSystem{};
        test::start_test_machine({}, &fs);
        fs.current_directory = "/srv/kavro";
        // The name the failure log gives the program comes from here.
        rt::set_command_line({"usered"});
        rt::console_start();
        rt::file_mode = 2;
        rt::exit_proc = nullptr;
        files = &fs;
        went_on = false;
        events.clear();
        fs.put("users.dat", std::string(2 * record_size, 'u'));
        fs.put("temp.dat", std::string(record_size, 't'));
    }

    test::MemoryFileSystem fs;
};

TEST_F(ProgramExit, EachIoErrorEndsWithItsNumberAndAOneLineMessage) {
    for (const ErrorCase& c : error_cases) {
        // Rows leave arranged failures, a changed file mode and log lines behind, so each starts
        // from a new machine.
        fresh();
        install(saved_first, first_handler);
        EXPECT_EQ(rt::run_program(c.main_procedure), c.code) << c.what;
        EXPECT_FALSE(went_on) << c.what << ": nothing after the error runs";
        const std::string message = c.message;
        // The message is padded to the full 80 columns, which proves that nothing follows it; the
        // blank row 2 shows it took one line.
        EXPECT_EQ(test::screen_row_text(1), message + std::string(80 - message.size(), ' ')) << c.what;
        EXPECT_EQ(test::screen_row_text(2), std::string(80, ' ')) << c.what;
        EXPECT_EQ(events, std::vector<std::string>{"first:" + std::to_string(c.code)})
            << c.what << ": the exit handler runs once and sees the code";
        ASSERT_EQ(test::machine().failure_log.lines.size(), 1u) << c.what;
        // The first 20 characters are the date and time with their blanks, 10 + 1 + 8 + 1. The log
        // drops the message's final full stop, hence the size less one.
        EXPECT_EQ(test::machine().failure_log.lines[0].substr(20),
                  "usered: " + message.substr(0, message.size() - 1) + " (" + c.file +
                      "); check the game directory's files, their permissions and the disk")
            << c.what;
    }
}

TEST_F(ProgramExit, EveryDosErrorTheBackEndsGiveHasANameOfItsOwn) {
    namespace dos = pc::backend;
    // The list is kept by hand: a code added to the back ends is checked only once it is added
    // here too.
    const dos::DosError codes[] = {
        dos::dos_file_not_found,    dos::dos_path_not_found,  dos::dos_too_many_open_files,
        dos::dos_access_denied,     dos::dos_invalid_handle,  dos::dos_invalid_access_code,
        dos::dos_invalid_drive,     dos::dos_not_same_device, dos::dos_no_more_files,
        dos::dos_write_fault,       dos::dos_read_fault,      dos::dos_general_failure,
        dos::dos_sharing_violation, dos::dos_lock_violation,  dos::dos_file_exists,
    };
    std::vector<std::string_view> names;
    for (const dos::DosError code : codes) {
        const std::string_view name = rt::io_error_name(code);
        // "I/O error" is the name for a code without one of its own.
        EXPECT_NE(name, "I/O error") << code << " has no name";
        // The name is looked for among the earlier ones before it is added, or it would always
        // find itself.
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << code << " shares its name " << name;
        names.push_back(name);
    }
}

TEST_F(ProgramExit, ReturningFromMainEndsWithCodeZeroAndRunsTheHandlers) {
    install(saved_first, first_handler);
    EXPECT_EQ(rt::run_program([] { went_on = true; }), 0);
    EXPECT_TRUE(went_on);
    EXPECT_EQ(events, std::vector<std::string>{"first:0"});
    // The first handler had no predecessor, so putting that back leaves the chain empty at the
    // end.
    EXPECT_EQ(rt::exit_proc, nullptr);
    EXPECT_EQ(test::screen_row_text(1), std::string(80, ' ')) << "no message";
}

// The last installed runs first. The third is installed inside the run and saves the second as its
// predecessor, so it joins the same chain.
TEST_F(ProgramExit, HandlersRunInChainOrderEachOnce) {
    install(saved_first, first_handler);
    install(saved_second, second_handler);
    EXPECT_EQ(rt::run_program([] {
                  install(saved_third, third_handler);  // installed while the program runs
                  rt::halt(3);
              }),
              3);
    EXPECT_EQ(events, (std::vector<std::string>{"third:3", "second:3", "first:3"}));
}

// Reading a file that is not open ends the main with 103. The third and the halting handler see
// 103; the halt makes it 7, which the first handler sees and the run returns.
TEST_F(ProgramExit, AHandlerThatHaltsDoesNotStopTheChain) {
    install(saved_first, first_handler);
    install(saved_second, halting_handler);
    install(saved_third, third_handler);
    EXPECT_EQ(rt::run_program([] {
                  rt::RecordFile f;
                  rt::assign(f, "users.dat");
                  read_one(f);
              }),
              7);
    EXPECT_EQ(events, (std::vector<std::string>{"third:103", "halting:103", "first:7"}));
}

// The main returns normally, then the handler's reset fails with 2. The rest of that handler is
// skipped, but the first handler still runs and sees 2.
TEST_F(ProgramExit, AnIoErrorInsideAHandlerEndsThatHandlerOnly) {
    install(saved_first, first_handler);
    install(saved_second, [] {
        rt::exit_proc = saved_second;
        events.push_back("failing");
        rt::RecordFile f;
        rt::assign(f, "missing.dat");
        rt::reset(f, record_size);
        events.push_back("after the error");
    });
    EXPECT_EQ(rt::run_program([] {}), 2);
    EXPECT_EQ(events, (std::vector<std::string>{"failing", "first:2"}));
    // The message is 32 characters long.
    EXPECT_EQ(test::screen_row_text(1).substr(0, 32), "Runtime error 2: file not found.");
    // The whole line can be compared, time included, because the test machine's clock starts at a
    // fixed moment.
    EXPECT_EQ(test::machine().failure_log.lines,
              std::vector<std::string>{"1995-07-04 12:00:00 usered: Runtime error 2: file not found "
                                       "(/srv/kavro/missing.dat: missing); check the game "
                                       "directory's files, their permissions and the disk"});
}

// A run says one reason, the first: an error in an exit handler follows from the end
// already under way.
TEST_F(ProgramExit, TheFirstReasonOfARunIsSaidOnce) {
    // The log names the program by the last part of this path, maint.
    rt::set_command_line({"/usr/games/maint"});
    install(saved_first, [] {
        rt::exit_proc = saved_first;
        rt::RecordFile f;
        rt::assign(f, "missing.dat");
        rt::reset(f, record_size);
    });
    // Code and log part ways here: the run returns 2 from the handler's later error, while the log
    // keeps only the 103 that began the end.
    EXPECT_EQ(rt::run_program([] {
                  rt::RecordFile f;
                  rt::assign(f, "users.dat");
                  read_one(f);
              }),
              2);
    EXPECT_EQ(test::machine().failure_log.lines,
              std::vector<std::string>{
                  "1995-07-04 12:00:00 maint: Runtime error 103: file not open (/srv/kavro/users.dat); check the game "
                  "directory's files, their permissions and the disk"});

    // The next run starts with none.
    EXPECT_EQ(rt::run_program([] {}), 0);
    // The machine was not restarted, so the earlier line is still there and the new run has added
    // none.
    EXPECT_EQ(test::machine().failure_log.lines.size(), 1u);
}

TEST_F(ProgramExit, AnEndTheProgramChoseSaysNothing) {
    for (const int code : {0, 3}) {
        // The 3 is written out in the lambda because a lambda without captures cannot use `code`;
        // the two must agree.
        EXPECT_EQ(rt::run_program(code == 0 ? [] {} : [] { rt::halt(3); }), code);
        EXPECT_TRUE(test::machine().failure_log.lines.empty()) << code;
    }
}

}  // namespace
