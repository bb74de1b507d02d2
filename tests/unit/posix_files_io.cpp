/*
 * Tests PosixFileSystem as DOS programs see it: small handles, access modes and DOS error codes on
 * top of POSIX descriptors. Most tests open users.dat in a fresh temporary directory, work through
 * the handle and then compare the result with the file on disk. Handles are the file system's own
 * numbers and not the process's descriptors, so the tests check both the handle rules and what
 * happens to the descriptors beneath.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "posix/files/file_system.h"
#include "tests/support/temp_directory.h"

namespace {

namespace dos = pc::backend;

class PosixFiles : public ::testing::Test {
protected:
    // Three records of 1070 bytes make 3210 bytes, with records starting at 0, 1070 and 2140.
    void SetUp() override { dir.write("users.dat", std::string(3 * 1070, 'u')); }

    test::TempDirectory dir;
    // Declared after dir, so it is destroyed first and closes its files before the directory goes.
    posix::PosixFileSystem fs;
};

TEST(PosixErrors, ErrnoValuesMapToDosCodes) {
    const struct {
        int error_number;
        int dos_code;
    } cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},  {EACCES, 5}, {EPERM, 5},   {EISDIR, 5},
        {EROFS, 5},  {EBADF, 6},   {EXDEV, 17}, {EEXIST, 80}, {EIO, 31},   {EINVAL, 31}, {ELOOP, 31},
    };
    // EIO, EINVAL and ELOOP have no closer DOS code here and share 31, the general failure.
    for (const auto& c : cases) EXPECT_EQ(posix::dos_error(c.error_number), c.dos_code) << c.error_number;
}

TEST_F(PosixFiles, TheAccessBitsOfTheModeChooseReadWriteOrBoth) {
    // The low bits choose the access, and 0x10 and 0x40 change nothing: 0x12 acts as 2 and 66 as
    // 2. An access value of 3 is refused with 12 even when such a bit is set, as in 0x43.
    const struct {
        uint8_t mode;
        int open_result;
        bool can_read;
        bool can_write;
    } cases[] = {
        {0, 0, true, false},   {1, 0, false, true},   {2, 0, true, true},
        {64, 0, true, false},  {66, 0, true, true},   {0x12, 0, true, true},
        {3, 12, false, false}, {7, 12, false, false}, {0x43, 12, false, false},
    };
    for (const auto& c : cases) {
        int handle = -1;
        ASSERT_EQ(fs.open("USERS.DAT", c.mode, handle), c.open_result) << int{c.mode};
        // A refused open gives no handle, so there is nothing to read or close.
        if (c.open_result) continue;
        char byte = 0;
        size_t done = 0;
        EXPECT_EQ(fs.read(handle, &byte, 1, done), c.can_read ? 0 : dos::dos_access_denied) << int{c.mode};
        EXPECT_EQ(done, c.can_read ? 1u : 0u);
        // The read may have moved the position to 1. Going back puts the W at byte 0, where the
        // check after the loop looks for it.
        EXPECT_EQ(fs.seek(handle, 0), 0);
        EXPECT_EQ(fs.write(handle, "W", 1, done), c.can_write ? 0 : dos::dos_access_denied) << int{c.mode};
        EXPECT_EQ(done, c.can_write ? 1u : 0u);
        EXPECT_EQ(fs.close(handle), 0);
    }
    EXPECT_EQ(dir.read("users.dat")[0], 'W');
}

TEST_F(PosixFiles, RecordsAreReadAndWrittenAtTheSeekPosition) {
    int handle = -1;
    ASSERT_EQ(fs.open("users.dat", 2, handle), 0);
    uint64_t bytes = 0;
    EXPECT_EQ(fs.size(handle, bytes), 0);
    EXPECT_EQ(bytes, 3210u);
    const std::string record(1070, 'R');
    size_t done = 0;
    EXPECT_EQ(fs.seek(handle, 1070), 0);
    EXPECT_EQ(fs.write(handle, record.data(), record.size(), done), 0);
    EXPECT_EQ(done, 1070u);
    // 3210 is exactly the end of the file, so this write extends it to 3214 bytes.
    EXPECT_EQ(fs.seek(handle, 3210), 0);
    EXPECT_EQ(fs.write(handle, "tail", 4, done), 0);
    EXPECT_EQ(fs.flush(handle), 0);
    EXPECT_EQ(fs.size(handle, bytes), 0);
    EXPECT_EQ(bytes, 3214u);
    std::string back(2000, '\0');
    EXPECT_EQ(fs.seek(handle, 2140), 0);
    EXPECT_EQ(fs.read(handle, back.data(), back.size(), done), 0);
    // From 2140 to the end at 3214 there are 1074 bytes, fewer than the 2000 asked for, and that
    // is still a success.
    EXPECT_EQ(done, 1074u) << "a read at the end gives what is there";
    EXPECT_EQ(back.substr(0, done), std::string(1070, 'u') + "tail");
    // At the end of the file a read succeeds with a count of zero; there is no error code for it.
    EXPECT_EQ(fs.read(handle, back.data(), back.size(), done), 0);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(fs.close(handle), 0);
    EXPECT_EQ(dir.read("users.dat"), std::string(1070, 'u') + record + std::string(1070, 'u') + "tail");
}

TEST_F(PosixFiles, HandlesAreSmallAndReused) {
    int a = -1, b = -1, c = -1;
    ASSERT_EQ(fs.open("users.dat", 0, a), 0);
    ASSERT_EQ(fs.open("users.dat", 0, b), 0);
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 20);
    EXPECT_NE(a, b);
    EXPECT_EQ(fs.close(a), 0);
    // Closing a frees the lower slot while b still holds its own, so the next open must take a's
    // number again.
    ASSERT_EQ(fs.open("users.dat", 0, c), 0);
    EXPECT_EQ(c, a);
    EXPECT_EQ(fs.close(b), 0);
    EXPECT_EQ(fs.close(c), 0);
}

TEST_F(PosixFiles, AHandleThatIsNotOpenIsAnInvalidHandle) {
    int closed = -1;
    ASSERT_EQ(fs.open("users.dat", 2, closed), 0);
    ASSERT_EQ(fs.close(closed), 0);
    char buffer[4];
    // Starts at a value no call should leave, which shows that a failed read sets the count to
    // zero.
    size_t done = 99;
    uint64_t bytes = 0;
    // 0, 1 and 2 are open descriptors of the process but not handles of this file system. Passing
    // them straight to close would shut the test's own standard streams.
    for (int handle : {closed, -1, 0, 1, 2, 1000}) {
        EXPECT_EQ(fs.close(handle), dos::dos_invalid_handle) << handle;
        EXPECT_EQ(fs.read(handle, buffer, sizeof buffer, done), dos::dos_invalid_handle) << handle;
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(fs.write(handle, "x", 1, done), dos::dos_invalid_handle) << handle;
        EXPECT_EQ(fs.seek(handle, 0), dos::dos_invalid_handle) << handle;
        EXPECT_EQ(fs.size(handle, bytes), dos::dos_invalid_handle) << handle;
        EXPECT_EQ(fs.flush(handle), dos::dos_invalid_handle) << handle;
    }
    EXPECT_NE(::fcntl(0, F_GETFD), -1) << "the process's own descriptors are never touched";
}

TEST_F(PosixFiles, RunningOutOfDescriptorsIsTooManyOpenFiles) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // The soft limit is put below the 64 opens the loop may try, so the descriptors run out first.
    low.rlim_cur = 32;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> handles;
    int result = 0;
    while (handles.size() < 64) {
        int handle = -1;
        result = fs.open("users.dat", 0, handle);
        if (result) break;
        handles.push_back(handle);
    }
    // The limit is restored before the result is checked, so a failed expectation cannot leave
    // later tests short of descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(result, dos::dos_too_many_open_files);
    for (int handle : handles) EXPECT_EQ(fs.close(handle), 0);
    int again = -1;
    EXPECT_EQ(fs.open("users.dat", 0, again), 0);
    EXPECT_EQ(fs.close(again), 0);
}

TEST_F(PosixFiles, ADirectoryCannotBeOpenedAsAFile) {
    ASSERT_EQ(::mkdir("Node1", 0755), 0);
    // POSIX lets a directory be opened for reading, so mode 0 needs a check of its own; the
    // writing modes already fail with EISDIR.
    for (uint8_t mode : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        int handle = -1;
        EXPECT_EQ(fs.open("NODE1", mode, handle), dos::dos_access_denied) << int{mode};
    }
}

TEST_F(PosixFiles, AFileWithoutPermissionIsAccessDenied) {
    if (::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
    ASSERT_EQ(::chmod("users.dat", 0), 0);
    int handle = -1;
    EXPECT_EQ(fs.open("USERS.DAT", 0, handle), dos::dos_access_denied);
    // Mode 0500 lets the owner list and enter the directory but not add a name to it.
    ASSERT_EQ(::mkdir("locked", 0500), 0);
    EXPECT_EQ(fs.create("LOCKED\\NEW.DAT", handle), dos::dos_access_denied);
}

TEST_F(PosixFiles, TheDestructorGivesBackEveryDescriptor) {
    // dup returns the lowest free descriptor, so its number serves as a mark of what is in use.
    int probe = ::dup(0);
    ASSERT_GE(probe, 0);
    ::close(probe);
    {
        posix::PosixFileSystem other;
        int handle = -1;
        // The handle is overwritten each time and never closed, which leaves the three descriptors
        // to the destructor.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(other.open("users.dat", 0, handle), 0);
    }
    const int next = ::dup(0);
    EXPECT_EQ(next, probe) << "the lowest free descriptor is free again";
    ::close(next);
}

}  // namespace
