/*
 * Exercises the run-time's fixed-size record files on top of the in-memory file system. A typical
 * test seeds a file, runs a short program that assigns a name, resets or rewrites, moves records
 * and closes, and compares the exit code with 0 or the expected run-time error. What the program
 * did is then checked through the file's contents, the operation log and the number of open
 * handles. An error ends the program inside the failing call, so flags and counters set after that
 * call show where it stopped.
 */
#include <functional>

#include "tests/unit/runtime_files_fixture.h"

namespace {

using namespace runtime_files_test;

// Adds a way to read a record as a string, so that it can be compared with record_bytes in one
// expression.
class RecordFiles : public RecordFileTest {
protected:
    static std::string read_as_string(rt::RecordFile& file) {
        // The buffer takes its length from the file itself, so the file must have been opened with
        // its record size before this is called.
        std::string r(file.record_size, '\0');
        rt::read_record(file, r.data());
        return r;
    }
};

TEST_F(RecordFiles, ThreeRecordsOf1070BytesHoldRecordsOneToThree) {
    fs.put("users.dat", records(3));
    EXPECT_EQ(run([&] {
                  rt::assign(f, "users.dat");
                  rt::reset(f, record_size);
                  EXPECT_EQ(rt::file_size(f), 3u);
                  // Positions count records from 0, so seeking to 1 reaches the second record,
                  // which record_bytes numbers as 2.
                  rt::seek(f, 1);
                  EXPECT_EQ(rt::file_pos(f), 1u);
                  EXPECT_EQ(read_as_string(f), record_bytes(2));
                  EXPECT_EQ(rt::file_pos(f), 2u);
                  EXPECT_FALSE(rt::eof(f));
                  EXPECT_EQ(read_as_string(f), record_bytes(3));
                  // The end is reported as soon as the position equals the record count; no read
                  // has to fail first.
                  EXPECT_TRUE(rt::eof(f));
                  rt::seek(f, 0);
                  EXPECT_EQ(read_as_string(f), record_bytes(1));
                  rt::close(f);
              }),
              0);
    std::vector<uint64_t> seeks;
    for (const auto& e : fs.log)
        if (e.op == Op::seek) seeks.push_back(e.amount);
    // Only the two explicit seeks reach the file system. Reading on from one record to the next,
    // asking for the size and asking for the position add none.
    EXPECT_EQ(seeks, (std::vector<uint64_t>{1070, 0})) << "record 2 begins at byte 1070";
    EXPECT_EQ(fs.open_handles(), 0u);
}

TEST_F(RecordFiles, FileSizeCountsWholeRecordsOnly) {
    // The count is the byte length divided by 1070, rounded down: 2139 bytes hold one record with
    // 1069 left over, and 3710 hold three with 500 left over.
    const struct {
        size_t bytes;
        uint32_t records;
    } cases[] = {{0, 0}, {1, 0}, {1069, 0}, {1070, 1}, {2139, 1}, {3210, 3}, {3210 + 500, 3}, {3210 + 1069, 3}};
    for (const auto& c : cases) {
        fs.put("users.dat", std::string(c.bytes, 'x'));
        EXPECT_EQ(run([&] {
                      rt::assign(f, "users.dat");
                      rt::reset(f, record_size);
                      EXPECT_EQ(rt::file_size(f), c.records) << c.bytes << " bytes";
                      // Standing just behind the last whole record counts as the end, even when
                      // bytes of a partial record follow.
                      rt::seek(f, c.records);
                      EXPECT_TRUE(rt::eof(f)) << c.bytes << " bytes";
                      rt::close(f);
                  }),
                  0);
    }
}

TEST_F(RecordFiles, ReadingAtOrPastTheEndEndsWithError100) {
    // In the partial case the seek goes to byte 2140, where 500 bytes remain. A record needs 1070,
    // so the read ends the program just as an empty remainder does.
    const struct {
        const char* what;
        std::string contents;
        uint32_t seek_to;
        int records_read;  // before the failing read
    } cases[] = {
        {"at the end", records(2), 2, 0},
        {"past the end", records(2), 5, 0},
        {"a partial record at the end", records(2) + std::string(500, 'p'), 2, 0},
        {"reading on from the last record", records(2), 0, 2},
        {"an empty file", "", 0, 0},
    };
    for (const auto& c : cases) {
        fs.put("users.dat", c.contents);
        int read = 0;
        bool went_on = false;
        EXPECT_EQ(run([&] {
                      rt::assign(f, "users.dat");
                      rt::reset(f, record_size);
                      rt::seek(f, c.seek_to);
                      for (;;) {
                          read_as_string(f);
                          ++read;
                          // Stops the loop if the reads never fail; went_on then turns true and
                          // the checks below report it instead of the test hanging.
                          if (read > 10) break;
                      }
                      went_on = true;
                  }),
                  100)
            << c.what;
        // The failing read never returns, so it is not counted: starting at record 0 of two, the
        // count stays at 2.
        EXPECT_EQ(read, c.records_read) << c.what;
        EXPECT_FALSE(went_on) << c.what;
        // The fixture's file object outlives the run that ended in the middle of a read, so the
        // next case gets a fresh one.
        f = {};
    }
}

TEST_F(RecordFiles, WritesAndRewritesWholeRecordsInPlace) {
    EXPECT_EQ(run([&] {
                  rt::assign(f, "Temp.Dat");
                  rt::rewrite(f, record_size);
                  for (int n = 1; n <= 3; ++n) rt::write_record(f, record_bytes(n).data());
                  EXPECT_EQ(rt::file_size(f), 3u);
                  rt::close(f);
              }),
              0);
    EXPECT_EQ(fs.contents("temp.dat"), records(3));
    EXPECT_EQ(run([&] {
                  // No new assign is needed: the closed file object keeps its name from the run
                  // before.
                  rt::reset(f, record_size);
                  rt::seek(f, 1);
                  // At position 1 this overwrites bytes 1070 to 2139 and leaves the records on
                  // either side as they were.
                  rt::write_record(f, record_bytes(9).data());
                  EXPECT_EQ(rt::file_pos(f), 2u);
                  rt::flush(f);
                  rt::close(f);
              }),
              0);
    EXPECT_EQ(fs.contents("temp.dat"), record_bytes(1) + record_bytes(9) + record_bytes(3));
    // Only the explicit flush is logged, so neither of the two closes asks for one of its own.
    EXPECT_EQ(fs.count(Op::flush), 1);
}

TEST_F(RecordFiles, RewriteTruncatesAnExistingFile) {
    fs.put("temp.dat", records(3));
    EXPECT_EQ(run([&] {
                  rt::assign(f, "TEMP.DAT");
                  // The old 3210 bytes are gone at once, before anything is written, so the size
                  // is 0 and the single new record is the whole file.
                  rt::rewrite(f, record_size);
                  EXPECT_EQ(rt::file_size(f), 0u);
                  rt::write_record(f, record_bytes(7).data());
                  rt::close(f);
              }),
              0);
    EXPECT_EQ(fs.contents("temp.dat"), record_bytes(7));
    EXPECT_EQ(fs.count(Op::open), 0) << "creating does not open with the open mode";
}

TEST_F(RecordFiles, ResetOpensWithTheOpenModeInForce) {
    fs.put("users.dat", records(1));
    std::vector<int> modes;
    for (uint8_t mode : {uint8_t{2}, uint8_t{66}, uint8_t{2}}) {
        // The mode is a global that reset reads when it opens, so it has to be set before the
        // program runs.
        rt::file_mode = mode;
        EXPECT_EQ(run([&] {
                      rt::assign(f, "users.dat");
                      rt::reset(f, record_size);
                      rt::close(f);
                  }),
                  0);
    }
    // The log keeps growing over the three runs, so it holds one open for each mode in the order
    // used.
    for (const auto& e : fs.log)
        if (e.op == Op::open) modes.push_back(e.mode);
    EXPECT_EQ(modes, (std::vector<int>{2, 66, 2}));
}

TEST_F(RecordFiles, ResetOfAnOpenFileClosesItFirst) {
    fs.put("users.dat", records(2));
    EXPECT_EQ(run([&] {
                  rt::assign(f, "users.dat");
                  rt::reset(f, record_size);
                  rt::seek(f, 1);
                  // No close comes before this reset. It has to give the first handle back itself,
                  // or open_handles would be 2 below, and start again at record 0.
                  rt::reset(f, record_size);
                  EXPECT_EQ(rt::file_pos(f), 0u);
                  EXPECT_EQ(read_as_string(f), record_bytes(1));
                  EXPECT_EQ(fs.open_handles(), 1u);
                  rt::close(f);
              }),
              0);
    EXPECT_EQ(fs.open_handles(), 0u);
}

// Each operation's failure stops the program with the code the file system gave.
TEST_F(RecordFiles, AFailingOperationEndsWithItsDosError) {
    // Each action gets an assigned but closed file and does its own reset where the operation
    // needs an open one. Two cases fail the size operation because both file_size and eof depend
    // on it.
    const struct {
        Op op;
        int error;
        std::function<void(rt::RecordFile&)> action;
    } cases[] = {
        {Op::open, 5, [](rt::RecordFile& r) { rt::reset(r, record_size); }},
        {Op::open, 32, [](rt::RecordFile& r) { rt::reset(r, record_size); }},
        {Op::create, 4, [](rt::RecordFile& r) { rt::rewrite(r, record_size); }},
        {Op::read, 30,
         [](rt::RecordFile& r) {
             rt::reset(r, record_size);
             std::string rec(record_size, '\0');
             rt::read_record(r, rec.data());
         }},
        {Op::write, 29,
         [](rt::RecordFile& r) {
             rt::reset(r, record_size);
             rt::write_record(r, record_bytes(5).data());
         }},
        {Op::seek, 31,
         [](rt::RecordFile& r) {
             rt::reset(r, record_size);
             rt::seek(r, 1);
         }},
        {Op::size, 6,
         [](rt::RecordFile& r) {
             rt::reset(r, record_size);
             rt::file_size(r);
         }},
        {Op::size, 31,
         [](rt::RecordFile& r) {
             rt::reset(r, record_size);
             rt::eof(r);
         }},
        {Op::flush, 29,
         [](rt::RecordFile& r) {
             rt::reset(r, record_size);
             rt::flush(r);
         }},
        {Op::close, 6,
         [](rt::RecordFile& r) {
             rt::reset(r, record_size);
             rt::close(r);
         }},
        {Op::erase, 5, [](rt::RecordFile& r) { rt::erase(r); }},
        {Op::rename, 17, [](rt::RecordFile& r) { rt::rename(r, "old.dat"); }},
    };
    for (const auto& c : cases) {
        // Every case starts with an empty log and no files, while fs stays the same object.
        fs = test::MemoryFileSystem{};
        fs.put("users.dat", records(3));
        // The failure is tied to one kind of operation, so the reset that a later operation needs
        // still succeeds.
        fs.fail(1, c.error, c.op);
        rt::RecordFile r;
        rt::assign(r, "users.dat");
        bool went_on = false;
        EXPECT_EQ(run([&] {
                      c.action(r);
                      went_on = true;
                  }),
                  c.error)
            << "operation " << static_cast<int>(c.op);
        EXPECT_FALSE(went_on);
        ASSERT_FALSE(fs.log.empty());
        // The failed operation is the last one logged: the program ends without asking the file
        // system for anything more, not even a close.
        EXPECT_EQ(fs.log.back().op, c.op);
        EXPECT_EQ(fs.log.back().result, c.error);
        EXPECT_EQ(fs.contents("users.dat"), records(3)) << "a failed operation changes nothing";
    }
}

TEST_F(RecordFiles, AShortWriteEndsWithError101) {
    // With 1170 bytes free, record 1 takes 1070 and record 2 finds only 100. The write itself
    // reports no DOS error; the short count is what becomes error 101.
    fs.free_space = record_size + 100;
    int written = 0;
    EXPECT_EQ(run([&] {
                  rt::assign(f, "temp.dat");
                  rt::rewrite(f, record_size);
                  for (int n = 1; n <= 3; ++n) {
                      rt::write_record(f, record_bytes(n).data());
                      ++written;
                  }
              }),
              101);
    EXPECT_EQ(written, 1);
    // The 100 bytes of the cut record stay in the file; nothing rolls them back.
    EXPECT_EQ(fs.contents("temp.dat")->size(), size_t{record_size + 100});
}

TEST_F(RecordFiles, OperationsOnAFileThatIsNotOpenEndWithError103) {
    const struct {
        const char* what;
        std::function<void(rt::RecordFile&)> action;
    } cases[] = {
        {"read_record",
         [](rt::RecordFile& r) {
             std::string rec(record_size, '\0');
             rt::read_record(r, rec.data());
         }},
        {"write_record", [](rt::RecordFile& r) { rt::write_record(r, record_bytes(1).data()); }},
        {"seek", [](rt::RecordFile& r) { rt::seek(r, 0); }},
        {"file_pos", [](rt::RecordFile& r) { rt::file_pos(r); }},
        {"file_size", [](rt::RecordFile& r) { rt::file_size(r); }},
        {"eof", [](rt::RecordFile& r) { rt::eof(r); }},
        {"flush", [](rt::RecordFile& r) { rt::flush(r); }},
        {"close", [](rt::RecordFile& r) { rt::close(r); }},
    };
    fs.put("users.dat", records(3));
    // A file that was opened and closed must answer exactly like one that was never opened.
    for (bool was_open : {false, true}) {
        for (const auto& c : cases) {
            rt::RecordFile r;
            rt::assign(r, "users.dat");
            if (was_open) {
                ASSERT_EQ(run([&] {
                              rt::reset(r, record_size);
                              rt::close(r);
                          }),
                          0);
            }
            // Taken after the optional reset and close, so any further log entry would come from
            // the action itself.
            const size_t logged = fs.log.size();
            EXPECT_EQ(run([&] { c.action(r); }), 103) << c.what << (was_open ? " after close" : " never opened");
            EXPECT_EQ(fs.log.size(), logged) << c.what << ": the file system is not asked";
        }
    }
}

TEST_F(RecordFiles, EraseAndRenameWorkOnTheNameOfAClosedFile) {
    fs.put("users.dat", records(1));
    fs.put("temp.dat", records(2));
    EXPECT_EQ(run([&] {
                  rt::RecordFile users;
                  rt::assign(users, "Users.Dat");
                  // The erase has to come first, since renaming onto a name still in use ends the
                  // program with error 5.
                  rt::erase(users);
                  rt::RecordFile temp;
                  rt::assign(temp, "Temp.Dat");
                  rt::rename(temp, "users.dat");
                  EXPECT_EQ(temp.name, "users.dat");
                  // The rename also changed the name held in the file object, so this reset opens
                  // users.dat and finds the two records that were in temp.dat.
                  rt::reset(temp, record_size);
                  EXPECT_EQ(rt::file_size(temp), 2u);
                  rt::close(temp);
              }),
              0);
    EXPECT_FALSE(fs.exists("temp.dat"));
    EXPECT_EQ(fs.contents("users.dat"), records(2));
}

TEST_F(RecordFiles, RenameOntoAnExistingNameEndsWithError5AndKeepsBoth) {
    fs.put("users.dat", records(1));
    fs.put("temp.dat", records(2));
    EXPECT_EQ(run([&] {
                  rt::assign(f, "temp.dat");
                  rt::rename(f, "USERS.DAT");
              }),
              5);
    // The object's name changes only when the rename succeeds; after a refusal it still names the
    // file it had.
    EXPECT_EQ(f.name, "temp.dat");
    EXPECT_EQ(fs.contents("users.dat"), records(1));
    EXPECT_EQ(fs.contents("temp.dat"), records(2));
}

TEST_F(RecordFiles, MissingFilesEndWithFileOrPathNotFound) {
    // An existing but empty directory separates the two errors: a missing file inside node1 gives
    // 2, while the missing directory NODE2 gives 3.
    fs.add_directory("node1");
    const struct {
        const char* name;
        int code;
    } cases[] = {{"users.dat", 2}, {"NODE1\\USERS.DAT", 2}, {"NODE2\\USERS.DAT", 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(run([&] {
                      rt::assign(f, c.name);
                      rt::reset(f, record_size);
                  }),
                  c.code)
            << c.name;
        // A failed reset leaves the handle at -1, which marks the file as not open.
        EXPECT_EQ(f.handle, -1);
    }
}

}  // namespace
