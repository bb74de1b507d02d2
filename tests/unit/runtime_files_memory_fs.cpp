/*
 * Drives the in-memory file system directly, with no run-time layer between, to pin down the DOS
 * rules it imitates. Each test builds its own instance, seeds it with put, and makes calls that
 * return a DOS error number, 0 for success, while handles and byte counts come back through the
 * arguments. The outcome is then read from contents, file_names and the log. Failures are armed
 * before the calls they hit, so the order of calls in a test decides which one fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_file_system.h"

// The fake the file tests stand on: it must behave as DOS does, or those tests prove nothing.
namespace {

using Op = test::MemoryFileSystem::Op;
namespace dos = pc::backend;

TEST(MemoryFileSystem, NamesAreCaseInsensitiveWithEitherSeparator) {
    test::MemoryFileSystem fs;
    fs.put("Home\\Bbs\\Door.Sys", "COM1:");
    // The third spelling adds a leading separator and a doubled one; both must be ignored, as must
    // the mix of slash kinds.
    for (const char* name : {"home\\bbs\\door.sys", "HOME/BBS/DOOR.SYS", "\\home\\\\BBS/door.SYS"}) {
        int handle = -1;
        ASSERT_EQ(fs.open(name, 0, handle), 0) << name;
        char text[8] = {};
        size_t done = 0;
        EXPECT_EQ(fs.read(handle, text, sizeof text, done), 0);
        EXPECT_EQ(std::string(text, done), "COM1:") << name;
        EXPECT_EQ(fs.close(handle), 0);
    }
    EXPECT_EQ(fs.find("HOME\\BBS"), dos::EntryKind::directory);
    EXPECT_EQ(fs.find("home\\bbs\\DOOR.SYS"), dos::EntryKind::file);
    EXPECT_EQ(fs.find("home\\door.sys"), dos::EntryKind::none);
}

TEST(MemoryFileSystem, CreateOverAVariantKeepsTheEntryAndRenameRefusesOne) {
    test::MemoryFileSystem fs;
    fs.put("users.dat", "old");
    fs.put("temp.dat", "new");
    int handle = -1;
    ASSERT_EQ(fs.create("USERS.DAT", handle), 0);
    EXPECT_EQ(fs.close(handle), 0);
    // Creating over a name in other capitals empties the existing entry and keeps its first
    // spelling, so no second entry appears.
    EXPECT_EQ(fs.file_names(), (std::vector<std::string>{"temp.dat", "users.dat"}));
    EXPECT_EQ(fs.contents("users.dat"), "");
    EXPECT_EQ(fs.rename("TEMP.DAT", "Users.Dat"), dos::dos_access_denied);
    EXPECT_EQ(fs.contents("temp.dat"), "new");
    // Unlike rename, replace may take over an existing name: the source entry goes away and the
    // target keeps its own spelling.
    EXPECT_EQ(fs.replace("TEMP.DAT", "Users.Dat"), 0);
    EXPECT_EQ(fs.file_names(), (std::vector<std::string>{"users.dat"}));
    EXPECT_EQ(fs.contents("users.dat"), "new");
}

TEST(MemoryFileSystem, AccessFollowsTheOpenMode) {
    test::MemoryFileSystem fs;
    fs.put("f", "abc");
    // Modes 0, 1 and 2 allow reading, writing and both; 64 and 66 act like 0 and 2. Mode 3 is
    // refused with 12, after which reads and writes get 6 for the bad handle.
    const struct {
        uint8_t mode;
        int open, read, write;
    } cases[] = {{0, 0, 0, 5}, {64, 0, 0, 5}, {1, 0, 5, 0}, {2, 0, 0, 0}, {66, 0, 0, 0}, {3, 12, 6, 6}};
    for (const auto& c : cases) {
        int handle = -1;
        EXPECT_EQ(fs.open("F", c.mode, handle), c.open) << int{c.mode};
        char byte;
        size_t done = 0;
        EXPECT_EQ(fs.read(handle, &byte, 1, done), c.read) << int{c.mode};
        EXPECT_EQ(fs.write(handle, "x", 1, done), c.write) << int{c.mode};
        if (!c.open) {
            EXPECT_EQ(fs.close(handle), 0);
        }
    }
}

TEST(MemoryFileSystem, TheNthOperationFailsOnceAndIsLogged) {
    test::MemoryFileSystem fs;
    fs.put("f", "abcdef");
    // Both counters run at once: open is operation 1, the first read 2 and the seek 3, while the
    // second read is only the fourth operation overall.
    fs.fail(3, dos::dos_general_failure);       // the third operation of any kind
    fs.fail(2, dos::dos_read_fault, Op::read);  // the second read
    int handle = -1;
    ASSERT_EQ(fs.open("f", 0, handle), 0);
    char buffer[2];
    size_t done = 0;
    EXPECT_EQ(fs.read(handle, buffer, 2, done), 0);
    EXPECT_EQ(fs.seek(handle, 4), dos::dos_general_failure);
    EXPECT_EQ(fs.read(handle, buffer, 2, done), dos::dos_read_fault);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(fs.read(handle, buffer, 2, done), 0);
    // Two bytes were read before the failures, so the position is still 2 and the next read gives
    // "cd", not the "ef" at offset 4.
    EXPECT_EQ(std::string(buffer, done), "cd") << "the failed seek and read had no effect";
    ASSERT_EQ(fs.log.size(), 5u);
    EXPECT_EQ(fs.log[0].op, Op::open);
    EXPECT_EQ(fs.log[0].name, "f");
    EXPECT_EQ(fs.log[0].handle, handle);
    EXPECT_EQ(fs.log[2].op, Op::seek);
    EXPECT_EQ(fs.log[2].amount, 4u);
    EXPECT_EQ(fs.log[2].result, dos::dos_general_failure);
    EXPECT_EQ(fs.log[3].result, dos::dos_read_fault);
    EXPECT_EQ(fs.log[4].done, 2u);
    EXPECT_EQ(fs.count(Op::read), 3);
}

TEST(MemoryFileSystem, AFullDiskCutsWritesShort) {
    test::MemoryFileSystem fs;
    fs.free_space = 5;
    int handle = -1;
    ASSERT_EQ(fs.create("f", handle), 0);
    size_t done = 0;
    EXPECT_EQ(fs.write(handle, "abc", 3, done), 0);
    EXPECT_EQ(done, 3u);
    // Two of the five bytes are left, so a write of four stores "de" and still returns 0. Only the
    // done count tells a caller that the disk is full.
    EXPECT_EQ(fs.write(handle, "defg", 4, done), 0);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(fs.contents("f"), "abcde");
}

}  // namespace
