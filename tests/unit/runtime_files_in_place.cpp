/*
 * Reads and builds records through RecordPass, which hands out a pointer into the file's buffer
 * where the record fits there whole and the caller's `spare` where it does not. For reading,
 * next() gives the record and moves on; for writing, room() gives the place, the caller fills it,
 * and put() takes that same pointer. A new RecordPass is made for each call, so what has to last
 * from one record to the next lives in the RecordFile. The tests compare the pointers with
 * `spare`, the record positions and the logged file operations.
 */
#include <cstring>

#include "runtime/record_pass.h"
#include "tests/unit/runtime_files_fixture.h"

// Records taken where they were read ahead and built where they are written behind: the
// same records, the same file operations and the same errors as with read_record and
// write_record, without the copy in between wherever a record lies whole in the buffer.
namespace {

using namespace runtime_files_test;

using InPlace = RecordFileTest;

// The buffer starts on a page, so that the kernel copies whole cache lines to and from it.
TEST_F(InPlace, TheBufferStartsOnAPageBoundary) {
    fs.put("users.dat", records(1, 2));
    for (const uint32_t bytes : {1000u, 4096u, 65536u}) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes of buffer");
        const uint32_t buffer_bytes = bytes;
        rt::RecordFile out;
        EXPECT_EQ(run([&] {
                      rt::assign(f, "users.dat");
                      rt::reset(f, record_size, buffer_bytes);
                      rt::assign(out, "temp.dat");
                      rt::rewrite(out, record_size, buffer_bytes);
                      for (const rt::RecordFile* file : {&f, &out}) {
                          // The buffer has to have exactly the size asked for, even 1000, because
                          // the sizes of the file operations follow from it. Alignment must not be
                          // bought by rounding the size up.
                          ASSERT_EQ(file->buffer.size(), bytes);
                          EXPECT_EQ(reinterpret_cast<uintptr_t>(file->buffer.data()) % 4096, 0u);
                      }
                      rt::close(f);
                      rt::close(out);
                  }),
                  0);
    }
}

// Which records come in `spare`: those that straddle the edge of two fills, and every one
// without a buffer. The others point into the read-ahead and are not copied.
TEST_F(InPlace, ARecordIsTakenWhereItWasReadUnlessItStraddlesTwoFills) {
    // With 4096 bytes, record 4 covers bytes 3210 to 4279 and crosses the edge at 4096, so it
    // alone goes to `spare`; records 5 to 7 start at byte 184 of the second fill and end at 3394.
    // With 1000 bytes no record fits in the buffer, so all seven are put together in `spare`.
    const struct {
        uint32_t bytes;
        std::vector<int> in_spare;  // record numbers, from 1
        std::vector<uint64_t> reads;
    } cases[] = {
        {3 * record_size, {}, {3210, 3210, 3210}},
        {4096, {4}, {4096, 4096}},
        {1000, {1, 2, 3, 4, 5, 6, 7}, std::vector<uint64_t>(8, 1000)},
        {65536, {}, {65536}},
        {0, {1, 2, 3, 4, 5, 6, 7}, std::vector<uint64_t>(7, record_size)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes of buffer");
        const uint32_t buffer_bytes = c.bytes;
        fs = test::MemoryFileSystem{};
        fs.put("users.dat", records(1, 7));
        std::vector<int> in_spare;
        EXPECT_EQ(run([&] {
                      rt::assign(f, "users.dat");
                      rt::reset(f, record_size, buffer_bytes);
                      std::string spare(record_size, '\0');
                      for (int n = 1; n <= 7; ++n) {
                          const void* r = rt::RecordPass{f, spare.data()}.next();
                          // The record is compared before the next call, because a later fill
                          // reuses the buffer the pointer leads into.
                          EXPECT_EQ(std::string(static_cast<const char*>(r), record_size), record_bytes(n)) << n;
                          EXPECT_EQ(rt::file_pos(f), static_cast<uint32_t>(n));
                          // The address tells whether the record was copied: only a record put
                          // together in `spare` comes back with that address.
                          if (r == spare.data()) in_spare.push_back(n);
                      }
                      rt::close(f);
                  }),
                  0);
        EXPECT_EQ(in_spare, c.in_spare);
        EXPECT_EQ(amounts(Op::read), c.reads);
    }
}

TEST_F(InPlace, ReadingInPlacePastTheEndOrIntoAPartialRecordIsError100) {
    // In each case next() ends the program at the first record it cannot give whole, whether
    // nothing or only part of it is left.
    const struct {
        const char* what;
        std::string contents;
        int whole;
    } cases[] = {
        {"three records, the buffer used up exactly", records(1, 3), 3},
        {"two records and part of a third", records(1, 2) + std::string(500, 'p'), 2},
        {"a partial record that straddles a fill", records(1, 3) + std::string(1000, 'p'), 3},
        {"an empty file", "", 0},
    };
    const uint32_t buffer_bytes = 3 * record_size;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs = test::MemoryFileSystem{};
        fs.put("users.dat", c.contents);
        int read = 0;
        EXPECT_EQ(run([&] {
                      rt::assign(f, "users.dat");
                      rt::reset(f, record_size, buffer_bytes);
                      std::string spare(record_size, '\0');
                      // `read` goes up only after next() has returned and the record was compared,
                      // so the failing call is not counted. The bound of 10 ends the loop if the
                      // end is missed.
                      for (; read <= 10; ++read) {
                          const void* r = rt::RecordPass{f, spare.data()}.next();
                          // The number in the expected record is 1-based while `read` counts from
                          // 0.
                          EXPECT_EQ(std::memcmp(r, record_bytes(read + 1).data(), record_size), 0);
                      }
                  }),
                  100);
        EXPECT_EQ(read, c.whole);
        f = {};
    }
}

// What was written behind reaches the file before the next record is read from it.
TEST_F(InPlace, ReadingInPlaceGivesTheFileWhatWasWrittenBehindFirst) {
    const uint32_t buffer_bytes = 3 * record_size;
    fs.put("users.dat", records(1, 4));
    EXPECT_EQ(run([&] {
                  rt::assign(f, "users.dat");
                  rt::reset(f, record_size, buffer_bytes);
                  rt::write_record(f, record_bytes(9).data());
                  EXPECT_EQ(fs.contents("users.dat"), records(1, 4)) << "still behind";
                  std::string spare(record_size, '\0');
                  // The record position is 1 and one record is pending. The buffer serves both
                  // directions, so the pending bytes must go out before the read-ahead overwrites
                  // them.
                  const void* r = rt::RecordPass{f, spare.data()}.next();
                  EXPECT_EQ(fs.contents("users.dat"), record_bytes(9) + records(2, 4));
                  EXPECT_EQ(std::string(static_cast<const char*>(r), record_size), record_bytes(2));
                  // Records 2 to 4 fill the buffer exactly, so record 2 lies whole in it and no
                  // copy is made.
                  EXPECT_NE(r, spare.data());
                  rt::close(f);
              }),
              0);
    // The open, the write, the read and the close, with no seek: after 1070 bytes are written the
    // file already stands at record 2.
    ASSERT_EQ(fs.log.size(), 4u);
    EXPECT_EQ(fs.log[1].op, Op::write);
    EXPECT_EQ(fs.log[1].amount, record_size);
    EXPECT_EQ(fs.log[2].op, Op::read);
    EXPECT_EQ(fs.log[2].amount, 3u * record_size);
}

// Seven records built where record_room says, as a conversion builds them: in the buffer
// where a record fits whole, else in `spare`; the file sees the same full buffers as from
// write_record.
TEST_F(InPlace, ARecordIsBuiltWhereItIsWrittenUnlessItWouldStraddleTheBuffersEdge) {
    // With 4096 bytes, three records leave 886 bytes free, so record 4 is built in `spare`. put()
    // fills the buffer with its first 886 bytes, which makes the full write of 4096, and the other
    // 184 start the next buffer. Records 5 to 7 then fit whole, and the close writes 184 + 3 *
    // 1070 = 3394 bytes.
    const struct {
        uint32_t bytes;
        std::vector<int> in_spare;
        std::vector<uint64_t> writes;
    } cases[] = {
        {3 * record_size, {}, {3210, 3210, 1070}},
        {4096, {4}, {4096, 3394}},
        {1000, {1, 2, 3, 4, 5, 6, 7}, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 490}},
        {0, {1, 2, 3, 4, 5, 6, 7}, std::vector<uint64_t>(7, record_size)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes of buffer");
        const uint32_t buffer_bytes = c.bytes;
        fs = test::MemoryFileSystem{};
        std::vector<int> in_spare;
        EXPECT_EQ(run([&] {
                      rt::assign(f, "temp.dat");
                      rt::rewrite(f, record_size, buffer_bytes);
                      std::string spare(record_size, '\0');
                      for (int n = 1; n <= 7; ++n) {
                          // Asked for anew for each record, because the place moves along the
                          // buffer and may change to `spare` and back.
                          void* room = rt::RecordPass{f, spare.data()}.room();
                          if (room == spare.data()) in_spare.push_back(n);
                          std::memcpy(room, record_bytes(n).data(), record_size);
                          // The record has to be complete before put(), since this call can fill
                          // the buffer and send it to the file at once.
                          rt::RecordPass{f, spare.data()}.put(room);
                          EXPECT_EQ(rt::file_pos(f), static_cast<uint32_t>(n));
                      }
                      rt::close(f);
                  }),
                  0);
        EXPECT_EQ(fs.contents("temp.dat"), records(1, 7));
        EXPECT_EQ(in_spare, c.in_spare);
        EXPECT_EQ(amounts(Op::write), c.writes);
    }
}

// Room taken after reading ahead: the read-ahead is dropped and the record lands at the
// record position, as with write_record.
TEST_F(InPlace, ARecordBuiltAfterReadingAheadLandsAtTheRecordPosition) {
    const uint32_t buffer_bytes = 3 * record_size;
    fs.put("users.dat", records(1, 5));
    EXPECT_EQ(
        run([&] {
            rt::assign(f, "users.dat");
            rt::reset(f, record_size, buffer_bytes);
            std::string spare(record_size, '\0');
            // Reads three records ahead but takes only the first, so the file stands at byte 3210
            // and the record position at 1. The pointer is used up here, before room() reuses the
            // buffer.
            EXPECT_EQ(std::memcmp(rt::RecordPass{f, spare.data()}.next(), record_bytes(1).data(), record_size), 0);
            void* room = rt::RecordPass{f, spare.data()}.room();
            // Once the read-ahead is dropped the whole buffer is free, so the record can be built
            // in it.
            EXPECT_NE(room, spare.data());
            std::memcpy(room, record_bytes(9).data(), record_size);
            rt::RecordPass{f, spare.data()}.put(room);
            EXPECT_EQ(rt::file_pos(f), 2u);
            // This read first sends the built record to the file, which then stands at byte 2140,
            // the start of record 3. That is why the log shows a single seek.
            EXPECT_EQ(std::memcmp(rt::RecordPass{f, spare.data()}.next(), record_bytes(3).data(), record_size), 0);
            rt::close(f);
        }),
        0);
    EXPECT_EQ(fs.contents("users.dat"), record_bytes(1) + record_bytes(9) + records(3, 5));
    EXPECT_EQ(amounts(Op::seek), std::vector<uint64_t>{record_size}) << "back to record 2 before the write";
}

// A write error counts when the buffer built in place reaches the file.
TEST_F(InPlace, AWriteErrorEndsTheProgramWhenTheBufferBuiltInPlaceReachesTheFile) {
    const struct {
        const char* what;
        int error;
        // 1170 bytes would hold one record, but the full buffer goes out as one write of 3210
        // bytes and does not fit, which ends in 101.
        uint64_t free_space;
        int code;
    } cases[] = {
        {"a write fault", 29, UINT64_MAX, 29},
        {"a full disk", 0, 1170, 101},
    };
    const uint32_t buffer_bytes = 3 * record_size;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs = test::MemoryFileSystem{};
        fs.free_space = c.free_space;
        if (c.error) fs.fail(1, c.error, Op::write);
        int built = 0;
        EXPECT_EQ(run([&] {
                      rt::assign(f, "temp.dat");
                      rt::rewrite(f, record_size, buffer_bytes);
                      std::string spare(record_size, '\0');
                      // Five is more than gets built: the put() of the third record fills the
                      // buffer, meets the error and ends the program before `built` is raised.
                      for (int n = 1; n <= 5; ++n) {
                          void* room = rt::RecordPass{f, spare.data()}.room();
                          std::memcpy(room, record_bytes(n).data(), record_size);
                          rt::RecordPass{f, spare.data()}.put(room);
                          ++built;
                      }
                  }),
                  c.code);
        EXPECT_EQ(built, 2) << "the third record fills the buffer";
        // The program ended with the file still in use by f, so the next case gets a fresh
        // RecordFile.
        f = {};
    }
}

}  // namespace
