/*
 * Checks how a DOS file name is turned into the Linux path shown in messages, and which cause goes
 * with it. The fixture builds a small tree of mixed-case names and maps drive C to its srv
 * directory; shown() then reduces each host_file answer to a value that can be compared and
 * printed. One test runs a table of names, one proves that asking creates nothing, and the last
 * two make a write and an open fail and look for the cause kept under that name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "posix/files/file_system.h"
#include "tests/support/temp_directory.h"

// A DOS name as Linux has it, for the messages that name a file: what exists in its own
// case, "/" between components, from the root; what is missing as given, and why.

namespace {

namespace dos = pc::backend;
using Cause = dos::HostCause;

struct Shown {
    std::string path;
    // Cut from the end of path, so it is in the host's spelling with "/" between components,
    // except where no drive matched and the name stays as given.
    std::string missing;  // path from the first missing component on; empty when all exist
    Cause cause;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    // The cast is needed because a scoped enum has no stream output of its own; gtest uses this
    // operator in failure messages.
    return out << "{" << s.path << ", missing '" << s.missing << "', cause " << static_cast<int>(s.cause) << "}";
}

Shown shown(posix::PosixFileSystem& fs, std::string_view name) {
    const dos::HostFile file = fs.host_file(name);
    // npos means that nothing is missing and must be tested first, as substr(npos) would throw.
    // For NODE9\DOOR.SYS under home/bbs, missing_at points at the N of NODE9, which gives
    // "NODE9/DOOR.SYS".
    return {file.path, file.missing_at == std::string::npos ? "" : file.path.substr(file.missing_at), file.cause};
}

// Names without a drive or leading slash are expected under dir, so these tests depend on dir
// being the current directory.
class PosixHostPath : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("users.dat", "the users");
        dir.write("home/bbs/node1/door.sys", "COM1:");
        dir.write("Mixed/Case/File.Txt", "mixed");
        dir.write("srv/Nodes/Node1/DOOR.SYS", "COM1:");
        // Roots are indexed by drive letter from A, so C is entry 2; E gets none, which the
        // no_drive case relies on.
        roots['C' - 'A'] = (dir.path() / "srv").string();
    }

    test::TempDirectory dir;
    posix::DriveRoots roots;
};

// Doubled or mixed separators count as one. A missing last component gives missing_file, an
// earlier one missing_directory, and a file used as a directory not_a_directory. Existing files
// give unknown, since nothing has failed on them.
TEST_F(PosixHostPath, ExistingPartsInTheirOwnCaseTheRestAsGiven) {
    posix::PosixFileSystem fs(roots);
    const std::string here = dir.path().string();
    const struct {
        std::string name;
        Shown expected;
    } cases[] = {
        {"USERS.DAT", {here + "/users.dat", "", Cause::unknown}},
        {"HOME\\BBS\\NODE1\\DOOR.SYS", {here + "/home/bbs/node1/door.sys", "", Cause::unknown}},
        {"Home\\\\Bbs//Node1\\Door.Sys", {here + "/home/bbs/node1/door.sys", "", Cause::unknown}},
        {"mixed/case/file.txt", {here + "/Mixed/Case/File.Txt", "", Cause::unknown}},
        {test::dos_spelling(dir.path()) + "\\HOME\\BBS\\NODE1\\DOOR.SYS",
         {here + "/home/bbs/node1/door.sys", "", Cause::unknown}},
        {"HOME\\BBS\\NODE1\\CHAIN.TXT", {here + "/home/bbs/node1/CHAIN.TXT", "CHAIN.TXT", Cause::missing_file}},
        {test::dos_spelling(dir.path()) + "\\HOME\\BBS\\NODE9\\DOOR.SYS",
         {here + "/home/bbs/NODE9/DOOR.SYS", "NODE9/DOOR.SYS", Cause::missing_directory}},
        {"NOWHERE\\Also\\x.dat", {here + "/NOWHERE/Also/x.dat", "NOWHERE/Also/x.dat", Cause::missing_directory}},
        {"USERS.DAT\\DOOR.SYS", {here + "/users.dat/DOOR.SYS", "DOOR.SYS", Cause::not_a_directory}},
        {"HOME\\BBS", {here + "/home/bbs", "", Cause::is_a_directory}},
        {"C:\\NODES\\NODE1\\DOOR.SYS", {here + "/srv/Nodes/Node1/DOOR.SYS", "", Cause::unknown}},
        {"c:nodes\\node2\\door.sys", {here + "/srv/Nodes/node2/door.sys", "node2/door.sys", Cause::missing_directory}},
        {"E:\\NODE1\\DOOR.SYS", {"E:\\NODE1\\DOOR.SYS", "E:\\NODE1\\DOOR.SYS", Cause::no_drive}},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(fs, c.name), c.expected) << "'" << c.name << "'";
}

TEST_F(PosixHostPath, AskingChangesNothing) {
    posix::PosixFileSystem fs(roots);
    shown(fs, "HOME\\BBS\\NODE9\\DOOR.SYS");
    shown(fs, "NEW.DAT");
    // Neither NEW.DAT nor, below, NODE9 may appear after being asked about.
    EXPECT_EQ(dir.listing(), "Mixed home srv users.dat");
    EXPECT_EQ(dir.listing("home/bbs"), "node1");
}

// A full disk is a short write on DOS, with no error to say; the host keeps why.
TEST_F(PosixHostPath, AFailedOperationsCauseIsKeptUntilTheNameOpensAgain) {
    posix::PosixFileSystem fs;
    int handle = -1;
    // /dev/full opens normally but fails each write with "no space left", which gives a full disk
    // without filling one.
    ASSERT_EQ(fs.open("/DEV/FULL", 1, handle), dos::dos_ok);
    EXPECT_EQ(shown(fs, "/dev/full").cause, Cause::unknown);
    // Starts at 1 so that the 0 checked below must have been set by write.
    size_t done = 1;
    EXPECT_EQ(fs.write(handle, "x", 1, done), dos::dos_ok);
    EXPECT_EQ(done, 0u);
    // The failure came through the handle, yet it is found by the name the handle was opened with.
    EXPECT_EQ(shown(fs, "/DEV/FULL"), (Shown{"/dev/full", "", Cause::disk_full}));
    EXPECT_EQ(fs.close(handle), dos::dos_ok);
    EXPECT_EQ(shown(fs, "/DEV/FULL").cause, Cause::disk_full) << "closing it is no new start";
    // Only a new successful open clears the cause; the close above left it in place.
    ASSERT_EQ(fs.open("/DEV/FULL", 1, handle), dos::dos_ok);
    EXPECT_EQ(shown(fs, "/DEV/FULL").cause, Cause::unknown);
    EXPECT_EQ(fs.close(handle), dos::dos_ok);
}

TEST_F(PosixHostPath, AFileWithoutPermissionSaysSo) {
    if (::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
    posix::PosixFileSystem fs;
    // With no permission bits even the owner cannot open the file for reading, while its name can
    // still be looked up, so nothing counts as missing.
    ASSERT_EQ(::chmod("users.dat", 0), 0);
    int handle = -1;
    EXPECT_EQ(fs.open("USERS.DAT", 0, handle), dos::dos_access_denied);
    EXPECT_EQ(shown(fs, "USERS.DAT"), (Shown{dir.path().string() + "/users.dat", "", Cause::permission_denied}));
}

}  // namespace
