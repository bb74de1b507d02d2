/*
 * Checks how DOS names, with either separator and in whatever case, are matched to entries of a
 * case-sensitive directory, and what open, create, rename, replace, erase and find do with the
 * entry they reach. The fixture lays out a small tree with names in lower and mixed case. The
 * tests call the file system with DOS spellings and compare the host's directory afterwards, so
 * they see which entry was used as well as the error returned. An existing entry keeps its own
 * spelling, while a new one takes the spelling it was given.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "posix/files/file_system.h"
#include "tests/support/temp_directory.h"

namespace {

namespace dos = pc::backend;

// The whole file through the back end, or the DOS error.
struct Read {
    int error;
    std::string contents;
    bool operator==(const Read&) const = default;
};

// Reads in chunks of 100 bytes until one comes back short: nine bytes end after one read, while
// exactly 100 need a second read that gives 0.
Read read_through(posix::PosixFileSystem& fs, std::string_view name) {
    int handle = -1;
    if (const int error = fs.open(name, 0, handle)) return {error, ""};
    std::string contents;
    char chunk[100];
    size_t done = 0;
    do {
        if (const int error = fs.read(handle, chunk, sizeof chunk, done)) return {error, contents};
        contents.append(chunk, done);
    } while (done == sizeof chunk);
    EXPECT_EQ(fs.close(handle), dos::dos_ok);
    return {dos::dos_ok, contents};
}

// Returns the error of create, or else that of close; a failed or short write is reported as a
// test failure on the spot.
int create_with(posix::PosixFileSystem& fs, std::string_view name, std::string_view contents) {
    int handle = -1;
    if (const int error = fs.create(name, handle)) return error;
    size_t done = 0;
    EXPECT_EQ(fs.write(handle, contents.data(), contents.size(), done), dos::dos_ok);
    EXPECT_EQ(done, contents.size());
    return fs.close(handle);
}

// The inode number tells a file that was moved from one whose contents were copied under the new
// name.
ino_t inode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

class PosixNames : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("users.dat", "the users");
        dir.write("home/bbs/node1/door.sys", "COM1:");
        dir.write("Mixed/Case/File.Txt", "mixed");
    }

    test::TempDirectory dir;
    posix::PosixFileSystem fs;
};

TEST_F(PosixNames, EveryComponentIsFoundWhateverItsCaseAndSeparator) {
    const std::string root = test::dos_spelling(dir.path());
    // The numbers are the DOS errors. A missing last component gives 2, a missing directory or a
    // file used as one gives 3, a directory opened as a file gives 5 and a drive letter 15. The
    // empty name counts as a file not found.
    const struct {
        std::string name;
        Read expected;
    } cases[] = {
        {"users.dat", {0, "the users"}},
        {"USERS.DAT", {0, "the users"}},
        {"Users.Dat", {0, "the users"}},
        {".\\USERS.DAT", {0, "the users"}},
        {"HOME\\BBS\\NODE1\\DOOR.SYS", {0, "COM1:"}},
        {"home/bbs/NODE1\\door.sys", {0, "COM1:"}},
        {"Home\\\\Bbs//Node1\\Door.Sys", {0, "COM1:"}},
        {"HOME\\BBS\\..\\BBS\\NODE1\\DOOR.SYS", {0, "COM1:"}},
        {"MIXED\\CASE\\FILE.TXT", {0, "mixed"}},
        {"mixed/case/file.txt", {0, "mixed"}},
        {root + "\\HOME\\BBS\\NODE1\\DOOR.SYS", {0, "COM1:"}},
        {dir.path().string() + "/home/bbs/node1/DOOR.SYS", {0, "COM1:"}},
        {"HOME\\BBS\\NODE1\\CHAIN.TXT", {2, ""}},
        {"HOME\\BBS\\NODE2\\DOOR.SYS", {3, ""}},
        {"NOWHERE\\USERS.DAT", {3, ""}},
        {"USERS.DAT\\DOOR.SYS", {3, ""}},
        {"HOME\\BBS", {5, ""}},
        {"C:\\USERS.DAT", {15, ""}},
        {"c:users.dat", {15, ""}},
        {"", {2, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_through(fs, c.name), c.expected) << "'" << c.name << "'";
}

TEST_F(PosixNames, TheExactSpellingWinsOverACaseVariant) {
    // Written straight to the host, so that two entries differing only in case stand side by side.
    dir.write("USERS.DAT", "upper");
    EXPECT_EQ(read_through(fs, "USERS.DAT"), (Read{0, "upper"}));
    EXPECT_EQ(read_through(fs, "users.dat"), (Read{0, "the users"}));
    // Neither entry has this spelling. Upper-case letters sort before lower-case ones in byte
    // order, so USERS.DAT is taken.
    EXPECT_EQ(read_through(fs, "Users.Dat"), (Read{0, "upper"})) << "of two variants, the first in byte order";
}

TEST_F(PosixNames, CreatingOverACaseVariantReusesThatEntry) {
    EXPECT_EQ(create_with(fs, "USERS.DAT", "new"), 0);
    EXPECT_EQ(create_with(fs, "HOME\\BBS\\NODE1\\Door.Sys", "COM2:"), 0);
    // The listing shows no second entry beside users.dat, so the given spelling was used to find
    // the file and not to name it.
    EXPECT_EQ(dir.listing(), "Mixed home users.dat");
    EXPECT_EQ(dir.read("users.dat"), "new");
    EXPECT_EQ(dir.listing("home/bbs/node1"), "door.sys");
    EXPECT_EQ(dir.read("home/bbs/node1/door.sys"), "COM2:");
}

TEST_F(PosixNames, ANewFileTakesTheNameAsGiven) {
    EXPECT_EQ(create_with(fs, "Temp.Dat", "records"), 0);
    EXPECT_EQ(create_with(fs, "MIXED\\CASE\\NEW.TXT", "x"), 0);
    EXPECT_EQ(dir.listing(), "Mixed Temp.Dat home users.dat");
    // Only the new last component takes the given spelling; MIXED and CASE lead to the directories
    // as they stand.
    EXPECT_EQ(dir.listing("Mixed/Case"), "File.Txt NEW.TXT");
    EXPECT_EQ(create_with(fs, "NOWHERE\\NEW.TXT", "x"), dos::dos_path_not_found);
    EXPECT_EQ(create_with(fs, "HOME", "x"), dos::dos_access_denied) << "a directory is not a file";
    EXPECT_EQ(create_with(fs, "D:\\NEW.TXT", "x"), dos::dos_invalid_drive);
}

TEST_F(PosixNames, CreateTruncatesAndGivesTheUsualPermissions) {
    dir.write("temp.dat", std::string(5000, 't'));
    // The mask 002 tells the requested mode: 0666 would come out as 0664 there, while 0644 loses
    // nothing.
    for (const auto& [mask, expected] : {std::pair{022, 0644}, std::pair{077, 0600}, std::pair{002, 0644}}) {
        // The earlier mask is put back before the ASSERT lines, which may leave the test early.
        const mode_t previous = ::umask(static_cast<mode_t>(mask));
        EXPECT_EQ(create_with(fs, "TEMP.DAT", "ab"), 0);
        EXPECT_EQ(create_with(fs, "fresh.dat", "cd"), 0);
        ::umask(previous);
        EXPECT_EQ(dir.read("temp.dat"), "ab");
        struct stat st {};
        ASSERT_EQ(::stat("fresh.dat", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(expected)) << "umask " << mask;
        // Removed so that the next mask meets a new file; an existing one would keep the mode it
        // has.
        ASSERT_EQ(::unlink("fresh.dat"), 0);
    }
}

TEST_F(PosixNames, RenameOntoAnExistingNameFailsAndLeavesBothFiles) {
    dir.write("temp.dat", "survivors");
    // Each spelling reaches the existing users.dat. Without the case-blind match, the host would
    // take USERS.DAT for a free name and leave two variants.
    for (const char* target : {"users.dat", "USERS.DAT", "Users.Dat", ".\\users.dat"}) {
        EXPECT_EQ(fs.rename("Temp.Dat", target), dos::dos_access_denied) << target;
        EXPECT_EQ(dir.read("users.dat"), "the users");
        EXPECT_EQ(dir.read("temp.dat"), "survivors");
    }
    EXPECT_EQ(fs.rename("TEMP.DAT", "HOME"), dos::dos_access_denied) << "onto a directory";
    EXPECT_EQ(dir.listing(), "Mixed home temp.dat users.dat");
}

TEST_F(PosixNames, RenameMovesTheFileToTheNewName) {
    dir.write("temp.dat", "survivors");
    const ino_t inode = inode_of("temp.dat");
    // users.dat has to move away first, because a rename onto an existing name is refused.
    EXPECT_EQ(fs.rename("users.dat", "Old.Dat"), 0);
    EXPECT_EQ(fs.rename("TEMP.DAT", "users.dat"), 0);
    EXPECT_EQ(dir.listing(), "Mixed Old.Dat home users.dat");
    EXPECT_EQ(dir.read("users.dat"), "survivors");
    EXPECT_EQ(dir.read("Old.Dat"), "the users");
    // The same inode under the new name shows a move and not a copy.
    EXPECT_EQ(inode_of("users.dat"), inode);
    EXPECT_EQ(fs.rename("HOME\\BBS\\NODE1\\DOOR.SYS", "HOME\\BBS\\DOOR.SYS"), 0);
    EXPECT_EQ(dir.read("home/bbs/DOOR.SYS"), "COM1:");
    EXPECT_EQ(fs.rename("missing.dat", "other.dat"), dos::dos_file_not_found);
    EXPECT_EQ(fs.rename("users.dat", "NOWHERE\\users.dat"), dos::dos_path_not_found);
    EXPECT_EQ(fs.rename("C:users.dat", "x.dat"), dos::dos_invalid_drive);
}

// A reader of the user file must see the old file or the new one, never a mixture or a
// missing file: the new data goes in under another name and the name moves over in one step.
TEST_F(PosixNames, ReplaceSwapsTheWholeFileInOneStep) {
    const std::string old_contents(20000, 'o');
    const std::string new_contents(30000, 'n');
    dir.write("users.dat", old_contents);
    dir.write("temp.dat", new_contents);
    const ino_t new_inode = inode_of("temp.dat");
    int reader = -1;
    // Opened before the replacement, so this handle stays on the old file after its name has gone
    // to the new one.
    ASSERT_EQ(fs.open("USERS.DAT", 0, reader), 0);

    EXPECT_EQ(fs.replace("Temp.Dat", "Users.Dat"), 0);

    EXPECT_EQ(dir.listing(), "Mixed home users.dat") << "the existing entry keeps its name";
    EXPECT_EQ(inode_of("users.dat"), new_inode) << "renamed over, not copied into";
    EXPECT_EQ(dir.read("users.dat"), new_contents);
    // Ten bytes larger than the old file: had the 30000 new bytes been written in place, the read
    // would give 20010 and the comparison below would fail.
    std::string seen(old_contents.size() + 10, '\0');
    size_t done = 0;
    EXPECT_EQ(fs.read(reader, seen.data(), seen.size(), done), 0);
    seen.resize(done);
    EXPECT_EQ(seen, old_contents) << "the old file was never rewritten in place";
    EXPECT_EQ(fs.close(reader), 0);
}

TEST_F(PosixNames, ReplaceWithoutTheSourceLeavesTheTargetWhole) {
    EXPECT_EQ(fs.replace("temp.dat", "users.dat"), dos::dos_file_not_found);
    EXPECT_EQ(fs.replace("NOWHERE\\temp.dat", "users.dat"), dos::dos_path_not_found);
    EXPECT_EQ(dir.read("users.dat"), "the users");
    // Here the source exists and the target's directory does not; the source must still be there
    // afterwards.
    EXPECT_EQ(fs.replace("users.dat", "NOWHERE\\users.dat"), dos::dos_path_not_found);
    EXPECT_EQ(dir.read("users.dat"), "the users");
}

TEST_F(PosixNames, ReplaceOntoANewNameCreatesIt) {
    dir.write("temp.dat", "fresh");
    // With no entry to reuse, the new name is made as spelled, and temp.dat is gone from the
    // listing.
    EXPECT_EQ(fs.replace("TEMP.DAT", "Users2.Dat"), 0);
    EXPECT_EQ(dir.listing(), "Mixed Users2.Dat home users.dat");
    EXPECT_EQ(dir.read("Users2.Dat"), "fresh");
}

TEST_F(PosixNames, EraseRemovesTheFileItNames) {
    EXPECT_EQ(fs.erase("Users.Dat"), 0);
    EXPECT_FALSE(dir.exists("users.dat"));
    EXPECT_EQ(fs.erase("users.dat"), dos::dos_file_not_found);
    EXPECT_EQ(fs.erase("HOME\\BBS\\NODE1\\DOOR.SYS"), 0);
    EXPECT_FALSE(dir.exists("home/bbs/node1/door.sys"));
    EXPECT_EQ(fs.erase("NOWHERE\\X"), dos::dos_path_not_found);
    // A directory is refused and stays, even though it is found by its name.
    EXPECT_EQ(fs.erase("HOME"), dos::dos_access_denied);
    EXPECT_TRUE(dir.exists("home"));
}

TEST_F(PosixNames, FindTellsFilesFromDirectories) {
    // One link leads to a file and the next to nothing. find follows them, so the first counts as
    // a file and the second as no entry.
    ASSERT_EQ(::symlink("users.dat", "link.dat"), 0);
    ASSERT_EQ(::symlink("nothing", "dangling"), 0);
    // A FIFO counts as a file here: find separates directories from everything else that exists.
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    ASSERT_EQ(::mkdir("home/sub", 0755), 0);
    // find gives a kind and no error, so a missing file, a missing directory on the way and a
    // drive letter all come out as none. A trailing separator still names the directory, and a
    // lone backslash is the root.
    const struct {
        const char* name;
        dos::EntryKind kind;
    } cases[] = {
        {"USERS.DAT", dos::EntryKind::file},
        {"Link.Dat", dos::EntryKind::file},
        {"PIPE", dos::EntryKind::file},
        {"HOME\\BBS\\NODE1\\DOOR.SYS", dos::EntryKind::file},
        {"HOME", dos::EntryKind::directory},
        {"home/BBS/", dos::EntryKind::directory},
        {"HOME\\SUB", dos::EntryKind::directory},
        {"\\", dos::EntryKind::directory},
        {"MISSING.DAT", dos::EntryKind::none},
        {"DANGLING", dos::EntryKind::none},
        {"NOWHERE\\USERS.DAT", dos::EntryKind::none},
        {"C:\\USERS.DAT", dos::EntryKind::none},
    };
    for (const auto& c : cases) EXPECT_EQ(fs.find(c.name), c.kind) << c.name;
}

}  // namespace
