/*
 * Runs record files through a buffer and compares both the records and the log of file operations
 * with what the buffer size calls for. Reads fill the whole buffer ahead of the program; writes
 * collect in it until it is full or until something needs the file as written. The file's own
 * position can therefore differ from the record position that file_pos reports, and several tests
 * check that the two are brought together again. Errors end the program at the operation that
 * touches the file, which may come later than the call that caused it.
 */
#include <functional>

#include "tests/unit/runtime_files_fixture.h"

// Record files with a read-ahead and write-behind buffer: the same records and the same
// errors as without one, in fewer and larger file operations.
namespace {

using namespace runtime_files_test;

class BufferedFiles : public RecordFileTest {
protected:
    void SetUp() override { RecordFileTest::SetUp(); }
    // Passed to reset and rewrite, so a test has to change it before it opens a file; 0 means no
    // buffer.
    uint32_t buffer_bytes = 3 * record_size;  // three records

    // If the read fails, read_record ends the program and this does not return, so a counter
    // raised after the call counts whole records only.
    static std::string read_one(rt::RecordFile& f) {
        std::string r(record_size, '\0');
        rt::read_record(f, r.data());
        return r;
    }
};

// Builds an expected list of sizes: `amount` repeated `times` times, followed by the sizes in
// `then`.
std::vector<uint64_t> repeated(size_t times, uint64_t amount, std::vector<uint64_t> then = {}) {
    std::vector<uint64_t> list(times, amount);
    list.insert(list.end(), then.begin(), then.end());
    return list;
}

// Seven records (7490 bytes) copied from one file to another: records straddle the
// buffer's edges, and the files see full buffers only, but for the rest at the close.
TEST_F(BufferedFiles, TheFileIsReadAndWrittenInFullBuffersWhateverTheRecordSize) {
    const struct {
        uint32_t bytes;
        // The log holds the size asked for in a read, not the size received. With 4096 bytes the
        // second read still shows 4096 although 3394 bytes are left, while the second write shows
        // exactly those 3394. With 1000 bytes there are eight reads of 1000, but seven writes of
        // 1000 and one of 490.
        std::vector<uint64_t> reads, writes;
    } cases[] = {
        {3 * record_size, repeated(3, 3210), {3210, 3210, 1070}},
        {4096, repeated(2, 4096), {4096, 3394}},
        {1000, repeated(8, 1000), repeated(7, 1000, {490})},
        {65536, {65536}, {7490}},
        {1, repeated(7490, 1), repeated(7490, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes of buffer");
        buffer_bytes = c.bytes;
        // Assigned to the same object because the machine was given its address in SetUp. This
        // empties the files and the log without starting the machine again.
        fs = test::MemoryFileSystem{};
        fs.put("users.dat", records(1, 7));
        EXPECT_EQ(run([&] {
                      rt::RecordFile in, out;
                      rt::assign(in, "users.dat");
                      rt::reset(in, record_size, buffer_bytes);
                      rt::assign(out, "temp.dat");
                      rt::rewrite(out, record_size, buffer_bytes);
                      for (int n = 1; n <= 7; ++n) {
                          const std::string r = read_one(in);
                          EXPECT_EQ(r, record_bytes(n));
                          rt::write_record(out, r.data());
                      }
                      // No read past the seventh record is tried, so the expected reads contain
                      // none that only finds the end.
                      rt::close(in);
                      rt::close(out);
                  }),
                  0);
        EXPECT_EQ(fs.contents("temp.dat"), records(1, 7));
        EXPECT_EQ(amounts(Op::read), c.reads);
        EXPECT_EQ(amounts(Op::write), c.writes);
    }
}

TEST_F(BufferedFiles, ReadingAheadGivesEveryRecordInOrderAndStopsAtTheEnd) {
    // A short fill is not taken for the end; only a read that gives nothing is. Seven records
    // arrive as 3, 3 and 1, and a fourth read finds the end. Five records and 500 bytes arrive as
    // 3210 and 2640 bytes, and a third read finds that the partial record cannot be completed.
    const struct {
        const char* what;
        std::string contents;
        int whole;
        int reads;  // of three records at most each
    } cases[] = {
        {"seven records", records(1, 7), 7, 4},
        {"six: the buffer runs dry exactly at the end", records(1, 6), 6, 3},
        {"a partial record after five", records(1, 5) + std::string(500, 'p'), 5, 3},
        {"a partial record just after a full buffer", records(1, 3) + std::string(1000, 'p'), 3, 3},
        {"an empty file", "", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs = test::MemoryFileSystem{};
        fs.put("users.dat", c.contents);
        int read = 0;
        EXPECT_EQ(run([&] {
                      rt::assign(f, "users.dat");
                      rt::reset(f, record_size, buffer_bytes);
                      for (;;) {
                          EXPECT_EQ(read_one(f), record_bytes(read + 1));
                          ++read;
                          EXPECT_EQ(rt::file_pos(f), static_cast<uint32_t>(read));
                          // Stops the loop if the end is missed; normally the read past the last
                          // whole record ends the program with 100.
                          if (read > 10) break;
                      }
                  }),
                  100);
        EXPECT_EQ(read, c.whole);
        EXPECT_EQ(fs.count(Op::read), c.reads);
        // The program ended without closing f, so the next case starts with a fresh RecordFile.
        f = {};
    }
}

TEST_F(BufferedFiles, WritingBehindGivesTheFileFullBuffersAndTheRestAtClose) {
    EXPECT_EQ(run([&] {
                  rt::assign(f, "Temp.Dat");
                  rt::rewrite(f, record_size, buffer_bytes);
                  for (int n = 1; n <= 7; ++n) {
                      rt::write_record(f, record_bytes(n).data());
                      // Integer division gives the full buffers so far: nothing after record 2,
                      // 3210 bytes after records 3 to 5, 6420 after 6 and 7. The seventh record
                      // waits for the close.
                      const size_t given = static_cast<size_t>(n / 3) * 3 * record_size;
                      EXPECT_EQ(fs.contents("temp.dat")->size(), given) << "after record " << n;
                  }
                  // The position counts records still in the buffer as written, although the file
                  // holds only six.
                  EXPECT_EQ(rt::file_pos(f), 7u);
                  rt::close(f);
              }),
              0);
    EXPECT_EQ(fs.contents("temp.dat"), records(1, 7));
    EXPECT_EQ(amounts(Op::write), (std::vector<uint64_t>{3 * record_size, 3 * record_size, record_size}));
}

// Everything that needs the file as written gives it what is behind first.
TEST_F(BufferedFiles, PendingRecordsReachTheFileBeforeAnythingThatLooksAtIt) {
    // Each action starts at record position 4 with records 3 and 4 changed but still in the
    // buffer. That is why eof is false, with one record left, and why the read gets record 5.
    const struct {
        const char* what;
        std::function<void(rt::RecordFile&)> action;
        Op after;  // the operation that follows the write
    } cases[] = {
        {"file_size", [](rt::RecordFile& r) { EXPECT_EQ(rt::file_size(r), 5u); }, Op::size},
        {"eof", [](rt::RecordFile& r) { EXPECT_FALSE(rt::eof(r)); }, Op::size},
        {"seek", [](rt::RecordFile& r) { rt::seek(r, 0); }, Op::seek},
        {"flush", [](rt::RecordFile& r) { rt::flush(r); }, Op::flush},
        {"close", [](rt::RecordFile& r) { rt::close(r); }, Op::close},
        {"reopening", [this](rt::RecordFile& r) { rt::reset(r, record_size, buffer_bytes); }, Op::close},
        {"a read", [](rt::RecordFile& r) { EXPECT_EQ(read_one(r), record_bytes(5)); }, Op::read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs = test::MemoryFileSystem{};
        fs.put("users.dat", records(1, 5));
        EXPECT_EQ(run([&] {
                      rt::assign(f, "users.dat");
                      rt::reset(f, record_size, buffer_bytes);
                      rt::seek(f, 2);
                      rt::write_record(f, record_bytes(8).data());
                      rt::write_record(f, record_bytes(9).data());
                      EXPECT_EQ(fs.contents("users.dat"), records(1, 5)) << "still behind";
                      // Drops the open and the seek from the log, so that entry 0 is the first
                      // operation the action causes.
                      fs.log.clear();
                      c.action(f);
                      EXPECT_EQ(fs.contents("users.dat"), records(1, 2) + records(8, 9) + record_bytes(5));
                  }),
                  0);
        ASSERT_GE(fs.log.size(), 2u);
        EXPECT_EQ(fs.log[0].op, Op::write);
        // Both pending records go out in a single write of 2140 bytes, not one write each.
        EXPECT_EQ(fs.log[0].amount, 2u * record_size);
        EXPECT_EQ(fs.log[1].op, c.after);
        // The close case leaves the handle at -1, and closing again would be an error; the other
        // cases still have the file open.
        if (f.handle >= 0) {
            EXPECT_EQ(run([&] { rt::close(f); }), 0);
        }
        EXPECT_EQ(fs.open_handles(), 0u);
    }
}

TEST_F(BufferedFiles, AWriteAfterReadingAheadLandsAtTheRecordPosition) {
    fs.put("users.dat", records(1, 5));
    EXPECT_EQ(run([&] {
                  rt::assign(f, "users.dat");
                  rt::reset(f, record_size, buffer_bytes);
                  EXPECT_EQ(read_one(f), record_bytes(1));  // three records read
                  // The file itself stands at byte 3210 after the read-ahead, while the record
                  // position is 1. Without a seek back to byte 1070 this record would land behind
                  // record 3.
                  rt::write_record(f, record_bytes(9).data());
                  EXPECT_EQ(rt::file_pos(f), 2u);
                  // No second seek is needed here: once the pending record is written the file
                  // stands at byte 2140, where record 3 starts.
                  EXPECT_EQ(read_one(f), record_bytes(3));
                  rt::close(f);
              }),
              0);
    EXPECT_EQ(fs.contents("users.dat"), record_bytes(1) + record_bytes(9) + records(3, 5));
    EXPECT_EQ(amounts(Op::seek), std::vector<uint64_t>{record_size}) << "back to record 2 before the write";
}

TEST_F(BufferedFiles, ASeekReadsAfreshWhatOthersChangedMeanwhile) {
    fs.put("users.dat", records(1, 3));
    EXPECT_EQ(run([&] {
                  rt::assign(f, "users.dat");
                  rt::reset(f, record_size, buffer_bytes);
                  EXPECT_EQ(read_one(f), record_bytes(1));
                  // Changes the contents under the open handle. Records 2 and 3 are already in the
                  // buffer in their old form, so the seek has to drop them even though its target
                  // lies inside the buffer.
                  fs.put("users.dat", records(1, 1) + records(7, 8));  // another program wrote
                  rt::seek(f, 1);
                  EXPECT_EQ(read_one(f), record_bytes(7));
                  rt::close(f);
              }),
              0);
}

// A write error counts when the bytes reach the file, with the number it would have had.
TEST_F(BufferedFiles, AWriteErrorEndsTheProgramWhenThePendingRecordsReachTheFile) {
    // An `error` of 0 means that no fault is set up and the lack of space has to cause the
    // failure. With 1170 bytes free one record would fit, but the two pending ones take 2140,
    // which ends in 101. A fault from the file system keeps its own number, 29.
    const struct {
        const char* what;
        int error;
        uint64_t free_space;
        int records;  // written before the error shows
        std::function<void(rt::RecordFile&)> then;
        int code;
    } cases[] = {
        {"a write fault at close", 29, UINT64_MAX, 2, [](rt::RecordFile& r) { rt::close(r); }, 29},
        {"a write fault at flush", 29, UINT64_MAX, 2, [](rt::RecordFile& r) { rt::flush(r); }, 29},
        {"a write fault once the buffer is full", 29, UINT64_MAX, 3, [](rt::RecordFile&) {}, 29},
        {"a full disk at close", 0, 1170, 2, [](rt::RecordFile& r) { rt::close(r); }, 101},
        {"a full disk at a seek", 0, 1170, 2, [](rt::RecordFile& r) { rt::seek(r, 0); }, 101},
        {"a full disk at file_size", 0, 10, 1, [](rt::RecordFile& r) { rt::file_size(r); }, 101},
        {"no room at all once the buffer is full", 0, 0, 3, [](rt::RecordFile&) {}, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs = test::MemoryFileSystem{};
        fs.free_space = c.free_space;
        // Makes the first write to the file fail, however many write_record calls it takes to get
        // there.
        if (c.error) fs.fail(1, c.error, Op::write);
        int written = 0;
        bool went_on = false;
        EXPECT_EQ(run([&] {
                      rt::assign(f, "temp.dat");
                      rt::rewrite(f, record_size, buffer_bytes);
                      for (int n = 1; n <= c.records; ++n) {
                          rt::write_record(f, record_bytes(n).data());
                          ++written;
                      }
                      c.then(f);
                      went_on = true;
                  }),
                  c.code);
        // The third write_record ends the program before `written` is raised, so the cases with
        // three records count 2.
        EXPECT_EQ(written, c.records - (c.records == 3 ? 1 : 0)) << "the third write fills the buffer";
        EXPECT_FALSE(went_on);
        f = {};
    }
}

TEST_F(BufferedFiles, ACloseThatFailsToWriteStillClosesTheFile) {
    fs.fail(1, 29, Op::write);
    EXPECT_EQ(run([&] {
                  rt::assign(f, "temp.dat");
                  rt::rewrite(f, record_size, buffer_bytes);
                  rt::write_record(f, record_bytes(1).data());
                  rt::close(f);
              }),
              29);
    // The handle has to be released before the error ends the program, otherwise it would stay
    // open with no way to close it. The second close then finds no open file and gives 103.
    EXPECT_EQ(fs.open_handles(), 0u);
    EXPECT_EQ(f.handle, -1);
    EXPECT_EQ(run([&] { rt::close(f); }), 103);
}

TEST_F(BufferedFiles, AReadErrorShowsAtTheReadThatFillsTheBuffer) {
    fs.put("users.dat", records(1, 5));
    // The first fill brings records 1 to 3, so the fault in the second read shows only when record
    // 4 is asked for.
    fs.fail(2, 30, Op::read);
    int read = 0;
    EXPECT_EQ(run([&] {
                  rt::assign(f, "users.dat");
                  rt::reset(f, record_size, buffer_bytes);
                  for (int n = 1; n <= 5; ++n) {
                      EXPECT_EQ(read_one(f), record_bytes(n));
                      ++read;
                  }
              }),
              30);
    EXPECT_EQ(read, 3);
}

TEST_F(BufferedFiles, WithoutABufferEveryRecordIsItsOwnOperation) {
    buffer_bytes = 0;
    fs.put("users.dat", records(1, 3));
    EXPECT_EQ(run([&] {
                  rt::assign(f, "users.dat");
                  rt::reset(f, record_size, buffer_bytes);
                  for (int n = 1; n <= 3; ++n) EXPECT_EQ(read_one(f), record_bytes(n));
                  rt::seek(f, 0);
                  rt::write_record(f, record_bytes(9).data());
                  // Checked before the close, since without a buffer the record has to be in the
                  // file as soon as write_record returns.
                  EXPECT_EQ(fs.contents("users.dat"), record_bytes(9) + records(2, 3)) << "at once";
                  rt::close(f);
              }),
              0);
    EXPECT_EQ(amounts(Op::read), std::vector<uint64_t>(3, record_size));
    EXPECT_EQ(amounts(Op::write), std::vector<uint64_t>{record_size});
}

}  // namespace
