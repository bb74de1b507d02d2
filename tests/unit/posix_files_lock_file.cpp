/*
 * Checks the file that stands beside users.dat once a lock on it has been asked for: its name, its
 * permission bits, group and size, and what happens when something else holds its name. The
 * fixture writes users.dat into a temporary directory, take_use opens it and asks for a shared
 * lock through the file system, and the tests then look at users.lck with plain system calls.
 * Those calls use relative names, so the temporary directory has to be the working directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "posix/files/file_system.h"
#include "posix/files/lock_file.h"
#include "tests/support/temp_directory.h"

// The lock file that carries the locks of users.dat: what it is made as, and what in its
// place is refused.
namespace {

namespace dos = pc::backend;
using dos::LockKind;

constexpr uint64_t use_byte = uint64_t{1} << 40;
constexpr uint8_t read_write = 2;

// lstat reports a symbolic link itself and not its target; the mask 07777 keeps the set-id and
// sticky bits, so an unexpected one fails the comparison too.
mode_t mode_of(const char* path) {
    struct stat st;
    EXPECT_EQ(::lstat(path, &st), 0) << path;
    return st.st_mode & 07777;
}

class PosixLockFile : public ::testing::Test {
protected:
    void SetUp() override { dir.write("users.dat", std::string(2 * 1070, 'u')); }
    void TearDown() override { ::umask(umask_before); }
    // The use of users.dat asked for as the programs ask for it.
    dos::DosError take_use() {
        // The handle is still open on return. Each call asks for a shared lock, so several calls
        // in one test do not exclude each other.
        int handle = -1;
        EXPECT_EQ(fs.open("USERS.DAT", read_write, handle), dos::dos_ok);
        return fs.lock(handle, use_byte, 1, LockKind::shared);
    }

    test::TempDirectory dir;
    posix::PosixFileSystem fs;
    // Sets the mask to 022 while the fixture is built, before SetUp writes users.dat, and keeps
    // the earlier mask for TearDown.
    mode_t umask_before = ::umask(022);
};

TEST_F(PosixLockFile, ItsNameIsTheFilesWithTheExtensionReplaced) {
    EXPECT_EQ(posix::lock_file_path("users.dat"), "users.lck");
    EXPECT_EQ(posix::lock_file_path("/srv/kavro.d/Users.Dat"), "/srv/kavro.d/Users.lck");
    EXPECT_EQ(posix::lock_file_path("/srv/kavro.d/users"), "/srv/kavro.d/users.lck");
}

TEST_F(PosixLockFile, OnlyThoseWhoMayWriteTheFileMayOpenItWhateverTheUmask) {
    // The group's bits decide between 0660 and 0600: 0640 gives 0600 because the group may only
    // read, and 0606 gives 0600 although others may write. A mask of 077 still ends in 0660, which
    // a mode passed at creation alone could not give.
    const struct {
        mode_t users_dat, umask, lock_file;
    } cases[] = {
        {0644, 022, 0600}, {0600, 0, 0600},   {0660, 022, 0660}, {0660, 077, 0660},
        {0664, 0, 0660},   {0666, 000, 0660}, {0640, 0, 0600},   {0606, 0, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.users_dat << " umask " << c.umask);
        ::unlink("users.lck");
        ASSERT_EQ(::chmod("users.dat", c.users_dat), 0);
        ::umask(c.umask);
        EXPECT_EQ(take_use(), dos::dos_ok);
        EXPECT_EQ(mode_of("users.lck"), c.lock_file);
        struct stat lock, users;
        ASSERT_EQ(::stat("users.lck", &lock), 0);
        ASSERT_EQ(::stat("users.dat", &users), 0);
        EXPECT_EQ(lock.st_size, 0);
        // Group bits of 0660 admit the right people only if both files have the same group.
        EXPECT_EQ(lock.st_gid, users.st_gid);
    }
}

TEST_F(PosixLockFile, AnExistingLockFileOpenToOthersIsPutRight) {
    dir.write("users.lck", "");
    // chmod ignores the umask, so the file really is 0666 before the lock is asked for.
    ASSERT_EQ(::chmod("users.lck", 0666), 0);
    EXPECT_EQ(take_use(), dos::dos_ok);
    EXPECT_EQ(mode_of("users.lck"), 0600);
}

TEST_F(PosixLockFile, WhatIsNoRegularFileInItsPlaceIsRefusedAndNamed) {
    const struct {
        const char* what;
        void (*make)();
        dos::HostCause cause;
    } cases[] = {
        {"a symbolic link to a file that is not there", [] { ASSERT_EQ(::symlink("elsewhere.dat", "users.lck"), 0); },
         dos::HostCause::symbolic_link},
        {"a symbolic link to users.dat", [] { ASSERT_EQ(::symlink("users.dat", "users.lck"), 0); },
         dos::HostCause::symbolic_link},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("users.lck", 0600), 0); }, dos::HostCause::not_a_regular_file},
        {"a directory", [] { ASSERT_EQ(::mkdir("users.lck", 0700), 0); }, dos::HostCause::is_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // Taken before the attempt: in the second case a chmod that followed the link would change
        // users.dat itself.
        const mode_t users_mode = mode_of("users.dat");
        EXPECT_EQ(take_use(), dos::dos_access_denied);
        const dos::HostFile file = fs.host_file("users.dat");
        EXPECT_EQ(file.path, (dir.path() / "users.dat").string());
        EXPECT_EQ(file.lock_file, (dir.path() / "users.lck").string());
        EXPECT_EQ(file.cause, c.cause);
        EXPECT_FALSE(dir.exists("elsewhere.dat")) << "no link followed";
        EXPECT_EQ(mode_of("users.dat"), users_mode) << "nothing done to what a link points at";
        ::unlink("users.lck");
        ::rmdir("users.lck");
        // Once it is a lock file again, the use is had and the host no longer blames it.
        EXPECT_EQ(take_use(), dos::dos_ok);
        EXPECT_EQ(fs.host_file("users.dat").lock_file, "");
        ::unlink("users.lck");
    }
}

}  // namespace
