/*
 * Follows drive letters from environment variables to opened files. read_start_settings turns
 * KAVRO_DRIVE_ variables into a DriveRoots table, and PosixFileSystem uses such a table to resolve
 * DOS names, ignoring case and accepting either slash. The two halves are tested apart, with the
 * file system tests filling the table by hand.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "posix/files/file_system.h"
#include "posix/start/start_settings.h"
#include "tests/support/temp_directory.h"

// Drive letters on Linux: each is what the sysop maps it to, or an invalid drive.

namespace {

namespace dos = pc::backend;

// Keeps the DOS error next to the contents, so one comparison covers both; a failed open pairs its
// code with an empty string.
struct Opened {
    int error;
    std::string contents;
    bool operator==(const Opened&) const = default;
};

Opened read_through(posix::PosixFileSystem& fs, std::string_view name) {
    int handle = -1;
    if (const int error = fs.open(name, 0, handle)) return {error, ""};
    // One read is enough because the test files are far shorter than 64 bytes.
    char chunk[64];
    size_t done = 0;
    EXPECT_EQ(fs.read(handle, chunk, sizeof chunk, done), dos::dos_ok);
    EXPECT_EQ(fs.close(handle), dos::dos_ok);
    return {dos::dos_ok, std::string(chunk, done)};
}

TEST(PosixDrives, AMappedDriveStartsAtItsDirectory) {
    test::TempDirectory dir;
    dir.write("bbs/Node1/DOOR.SYS", "COM1:");
    dir.write("bbs/users.dat", "users");
    dir.write("elsewhere/DOOR.SYS", "COM2:");
    posix::DriveRoots roots;
    // The table is indexed from A, so C is entry 2 and D is entry 3.
    roots['C' - 'A'] = (dir.path() / "bbs").string();
    roots['D' - 'A'] = (dir.path() / "elsewhere").string();
    posix::PosixFileSystem fs(roots);

    // A missing directory on the way gives 3 (path not found), but a missing last name gives 2
    // (file not found). A letter with no root gives 15 before any file matters.
    const struct {
        std::string name;
        Opened expected;
    } cases[] = {
        {"C:\\NODE1\\DOOR.SYS", {0, "COM1:"}},
        {"c:/node1/door.sys", {0, "COM1:"}},
        {"C:NODE1\\DOOR.SYS", {0, "COM1:"}},  // no current directory per drive: the root
        {"C:\\USERS.DAT", {0, "users"}},
        {"D:\\DOOR.SYS", {0, "COM2:"}},
        {"C:\\NODE2\\DOOR.SYS", {3, ""}},
        {"C:\\CHAIN.TXT", {2, ""}},
        {"C:\\", {5, ""}},  // the root itself is a directory
        {"E:\\DOOR.SYS", {15, ""}},
        {"e:door.sys", {15, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_through(fs, c.name), c.expected) << "'" << c.name << "'";
    EXPECT_EQ(fs.find("C:\\NODE1"), dos::EntryKind::directory);
    EXPECT_EQ(fs.find("C:\\"), dos::EntryKind::directory);

    int handle = -1;
    ASSERT_EQ(fs.create("C:\\Node1\\New.Txt", handle), dos::dos_ok);
    ASSERT_EQ(fs.close(handle), dos::dos_ok);
    // Existing directories are matched in any case, while the new file keeps the spelling it was
    // created with.
    EXPECT_TRUE(dir.exists("bbs/Node1/New.Txt"));
}

TEST(PosixDrives, WithoutAMapEveryDriveIsInvalid) {
    test::TempDirectory dir;
    dir.write("DOOR.SYS", "COM1:");
    posix::PosixFileSystem fs;
    for (const char* name : {"C:\\DOOR.SYS", "c:DOOR.SYS", "A:\\", "Z:DOOR.SYS"})
        EXPECT_EQ(read_through(fs, name), (Opened{15, ""})) << name;
    // The same file opens without a letter, so the failures above come from the drive and not from
    // the file.
    EXPECT_EQ(read_through(fs, "DOOR.SYS"), (Opened{0, "COM1:"}));
}

using Env = std::map<std::string, std::string>;

bool read_settings(const Env& env, posix::StartSettings& settings, std::string& error) {
    // The returned pointer refers to text inside env, which must stay alive and unchanged while
    // the settings are read. Null means not set, which differs from set but empty.
    const posix::Environment lookup = [&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    };
    return posix::read_start_settings(lookup, false, false, settings, error);
}

TEST(PosixDrives, TheMapComesFromKavroDriveVariables) {
    posix::StartSettings settings;
    std::string error;
    ASSERT_TRUE(
        read_settings({{"KAVRO_DRIVE_C", "/srv/bbs/"}, {"KAVRO_DRIVE_Z", "/"}, {"KAVRO_DRIVE_D", ""}}, settings, error))
        << error;
    // The trailing slash is dropped from /srv/bbs/ but kept for /, where it is the whole path. The
    // empty value leaves D unmapped.
    posix::DriveRoots expected;
    expected['C' - 'A'] = "/srv/bbs";
    expected['Z' - 'A'] = "/";
    EXPECT_EQ(settings.drive_roots, expected);

    // The settings still hold the roots of the first call, so reading an empty environment has to
    // clear them.
    ASSERT_TRUE(read_settings({}, settings, error));
    EXPECT_EQ(settings.drive_roots, posix::DriveRoots{});

    EXPECT_FALSE(read_settings({{"KAVRO_DRIVE_C", "bbs"}}, settings, error));
    EXPECT_EQ(error, "KAVRO_DRIVE_C: \"bbs\" is not an absolute directory path");
}

}  // namespace
