/*
 * Tests the two calls that change which file a name stands for. link gives a file a second name
 * and refuses one already taken, while replace moves a file over an existing name and carries over
 * that file's permissions and owner. Used together, they keep the old contents under another name
 * while new contents take the old one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "posix/files/file_system.h"
#include "tests/support/temp_directory.h"

namespace {

namespace dos = pc::backend;

TEST(PosixLink, ASecondNameForTheSameFileFoundInAnyCase) {
    test::TempDirectory dir;
    dir.write("users.dat", "old players");
    dir.write("newuser.dat", "new players");
    posix::PosixFileSystem fs;
    EXPECT_EQ(fs.link("USERS.DAT", "old.dat"), dos::dos_ok);
    EXPECT_EQ(dir.listing(), "newuser.dat old.dat users.dat");
    EXPECT_EQ(dir.read("old.dat"), "old players");
    struct stat a, b;
    ASSERT_EQ(::stat((dir.path() / "users.dat").c_str(), &a), 0);
    ASSERT_EQ(::stat((dir.path() / "old.dat").c_str(), &b), 0);
    // Equal inode numbers tell a true second name from a copy, which would have the same contents.
    EXPECT_EQ(a.st_ino, b.st_ino) << "one file, two names";
    // Only the name users.dat moves to the new file. The old inode lives on through old.dat, and
    // newuser.dat disappears from the listing.
    EXPECT_EQ(fs.replace("NewUser.Dat", "Users.Dat"), dos::dos_ok);
    EXPECT_EQ(dir.read("users.dat"), "new players");
    EXPECT_EQ(dir.read("old.dat"), "old players");
    EXPECT_EQ(dir.listing(), "old.dat users.dat");
}

TEST(PosixLink, ATakenOrMissingNameFails) {
    test::TempDirectory dir;
    dir.write("users.dat", "a");
    dir.write("OLD.DAT", "b");
    dir.write("node1/x", "");
    posix::PosixFileSystem fs;
    // Taken names are matched without regard to case, so old.dat collides with OLD.DAT and
    // users.dat with itself. A missing source is 2, a missing target directory is 3, and C: is
    // invalid because this file system has no drive map.
    const struct {
        const char* from;
        const char* to;
        int result;
    } cases[] = {
        {"users.dat", "old.dat", dos::dos_access_denied},       {"users.dat", "Users.DAT", dos::dos_access_denied},
        {"users.dat", "NODE1", dos::dos_access_denied},         {"nobody.dat", "x.dat", dos::dos_file_not_found},
        {"users.dat", "node2\\x.dat", dos::dos_path_not_found}, {"users.dat", "C:\\old.dat", dos::dos_invalid_drive}};
    for (const auto& c : cases) EXPECT_EQ(fs.link(c.from, c.to), c.result) << c.from << " -> " << c.to;
    EXPECT_EQ(dir.read("OLD.DAT"), "b");
    EXPECT_EQ(dir.listing(), "OLD.DAT node1 users.dat");
    // Node1 finds the existing node1, while the new last name keeps its own capitals.
    EXPECT_EQ(fs.link("users.dat", "Node1\\Second.Dat"), dos::dos_ok);
    EXPECT_EQ(dir.read("node1/Second.Dat"), "a");
}

struct stat stat_of(const std::filesystem::path& path) {
    // Zeroed first, so a failed stat gives the caller defined values after the expectation is
    // reported.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// A purge run by another account than the nodes' (root from cron) must leave them a file
// they can still write.
TEST(PosixReplace, TheNewFileTakesTheReplacedFilesPermissions) {
    test::TempDirectory dir;
    dir.write("users.dat", "old players");
    dir.write("Temp.Dat", "new players");
    // chmod sets exact modes whatever the umask is. The two differ, so keeping the new file's own
    // 0600 would be noticed.
    ASSERT_EQ(::chmod((dir.path() / "users.dat").c_str(), 0660), 0);
    ASSERT_EQ(::chmod((dir.path() / "Temp.Dat").c_str(), 0600), 0);
    posix::PosixFileSystem fs;
    ASSERT_EQ(fs.replace("Temp.Dat", "users.dat"), dos::dos_ok);
    EXPECT_EQ(dir.read("users.dat"), "new players");
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(stat_of(dir.path() / "users.dat").st_mode & 07777, 0660u);
}

TEST(PosixReplace, TheNewFileTakesTheReplacedFilesOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another account";
    test::TempDirectory dir;
    dir.write("users.dat", "old players");
    dir.write("Temp.Dat", "new players");
    // chown takes bare numbers, so no account with these ids has to exist.
    ASSERT_EQ(::chown((dir.path() / "users.dat").c_str(), 4321, 4322), 0);
    posix::PosixFileSystem fs;
    ASSERT_EQ(fs.replace("Temp.Dat", "users.dat"), dos::dos_ok);
    const struct stat st = stat_of(dir.path() / "users.dat");
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
}

}  // namespace
