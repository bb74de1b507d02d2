/*
 * Checks byte-range locks between separate opens of users.dat, within one process and between two,
 * and the file identities that tell whether two names or handles mean the same file. The tests
 * take locks through PosixFileSystem handles and read the outcome from the DOS error that comes
 * back. Locks belong to an open: they conflict with those of another open in the same process,
 * change kind when asked for again on the same handle, and go when the handle is closed or its
 * process dies. They also follow the name users.dat, whereas an identity follows the file behind
 * it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "posix/files/file_system.h"
#include "tests/support/temp_directory.h"

namespace {

namespace dos = pc::backend;
using dos::LockKind;

constexpr uint64_t use_byte = uint64_t{1} << 40;  // far past the end, as the programs use it
constexpr uint8_t read_write = 2;

class PosixLocks : public ::testing::Test {
protected:
    // Three records of 1070 bytes, so bytes 1070 to 2139 are the middle one, with a neighbour on
    // either side.
    void SetUp() override { dir.write("users.dat", std::string(3 * 1070, 'u')); }
    int open(const char* name = "USERS.DAT", uint8_t mode = read_write) {
        int handle = -1;
        EXPECT_EQ(fs.open(name, mode, handle), dos::dos_ok) << name;
        return handle;
    }

    test::TempDirectory dir;
    posix::PosixFileSystem fs;
};

TEST_F(PosixLocks, TwoOpensOfOneFileInOneProcessExcludeEachOther) {
    const struct {
        LockKind first;
        LockKind second;
        int result;
    } cases[] = {{LockKind::shared, LockKind::shared, dos::dos_ok},
                 {LockKind::shared, LockKind::exclusive, dos::dos_lock_violation},
                 {LockKind::exclusive, LockKind::shared, dos::dos_lock_violation},
                 {LockKind::exclusive, LockKind::exclusive, dos::dos_lock_violation}};
    for (const uint64_t start : {uint64_t{1070}, use_byte}) {
        for (const auto& c : cases) {
            // The two spellings reach the same file, and each call gives an open with locks of its
            // own.
            const int a = open(), b = open("users.dat");
            ASSERT_EQ(fs.lock(a, start, 1070, c.first), dos::dos_ok);
            EXPECT_EQ(fs.lock(b, start, 1070, c.second), c.result)
                << start << ": " << int(c.first) << " then " << int(c.second);
            // Overlapping by one byte is a conflict too; the bytes just before are free.
            EXPECT_EQ(fs.lock(b, start + 1069, 5, c.second), c.result) << start;
            // With start at 1070, a holds 1070 to 2139. The request above covered 2139 to 2143 and
            // met it in byte 2139 alone; this one covers 1060 to 1069 and stops just short.
            EXPECT_EQ(fs.lock(b, start - 10, 10, LockKind::exclusive), dos::dos_ok) << start;
            EXPECT_EQ(fs.close(a), dos::dos_ok);
            // Closing the open lets go of its locks.
            EXPECT_EQ(fs.lock(b, start, 1070, LockKind::exclusive), dos::dos_ok) << start;
            EXPECT_EQ(fs.close(b), dos::dos_ok);
        }
    }
}

// Anyone who may read users.dat may lock it; the programs' locks are on users.lck, which
// such a reader cannot open.
TEST_F(PosixLocks, ALockOnTheFileItselfHoldsUpNoneOfTheProgramsLocks) {
    // The last pair, start 0 and length 0, locks the whole file however far it grows, because
    // fcntl takes a length of zero as "to the end".
    for (const auto& [start, length] : {std::pair<off_t, off_t>{use_byte, 1}, {0, use_byte}, {0, 0}}) {
        SCOPED_TRACE(start);
        const int reader = ::open("users.dat", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // The zeroed structure matters: F_OFD_SETLK demands that l_pid be 0.
        struct flock request = {};
        // A descriptor open for reading alone can get no more than a read lock, and that is enough
        // to refuse an exclusive lock on the same bytes of the same file.
        request.l_type = F_RDLCK;
        request.l_whence = SEEK_SET;
        request.l_start = start;
        request.l_len = length;
        // An open file description lock belongs to this open and not to the process, so it would
        // hold up another open here just as it would one in another process.
        ASSERT_EQ(::fcntl(reader, F_OFD_SETLK, &request), 0);
        const int handle = open();
        EXPECT_EQ(fs.lock(handle, use_byte, 1, LockKind::exclusive), dos::dos_ok);
        // Covers byte 0 up to the one just before use_byte, so together with the lock above it
        // meets each of the ranges the reader tries.
        EXPECT_EQ(fs.lock(handle, 0, use_byte, LockKind::exclusive), dos::dos_ok);
        EXPECT_EQ(fs.close(handle), dos::dos_ok);
        ::close(reader);
    }
}

// The lock file keeps its name when another file takes users.dat's: the locks held on an
// open of the replaced file meet those asked for on the new one.
TEST_F(PosixLocks, TheLocksStayWithTheNameWhenAnotherFileTakesIt) {
    const int old_file = open();
    ASSERT_EQ(fs.lock(old_file, use_byte, 1, LockKind::exclusive), dos::dos_ok);
    dir.write("temp.dat", std::string(1070, 'n'));
    ASSERT_EQ(fs.replace("temp.dat", "users.dat"), dos::dos_ok);
    // This open reaches the file that was temp.dat, while old_file still has the replaced one.
    // Locks kept on the data files themselves would never meet, and the next request would
    // succeed.
    const int new_file = open();
    EXPECT_EQ(fs.lock(new_file, use_byte, 1, LockKind::shared), dos::dos_lock_violation);
    // Asking again on the same handle turns its exclusive lock into a shared one, which lets the
    // new open share the byte.
    ASSERT_EQ(fs.lock(old_file, use_byte, 1, LockKind::shared), dos::dos_ok);
    EXPECT_EQ(fs.lock(new_file, use_byte, 1, LockKind::shared), dos::dos_ok);
    EXPECT_EQ(fs.close(old_file), dos::dos_ok);
    // With old_file closed, new_file is the last holder and can raise its own shared lock to
    // exclusive.
    EXPECT_EQ(fs.lock(new_file, use_byte, 1, LockKind::exclusive), dos::dos_ok);
    EXPECT_EQ(fs.close(new_file), dos::dos_ok);
}

TEST_F(PosixLocks, ARefusedUpgradeKeepsTheSharedLock) {
    const int a = open(), b = open(), c = open();
    ASSERT_EQ(fs.lock(a, use_byte, 1, LockKind::shared), dos::dos_ok);
    ASSERT_EQ(fs.lock(b, use_byte, 1, LockKind::shared), dos::dos_ok);
    // Refused because b shares the byte. A lock that was dropped first and then asked for anew
    // would leave a with nothing here.
    EXPECT_EQ(fs.lock(a, use_byte, 1, LockKind::exclusive), dos::dos_lock_violation);
    ASSERT_EQ(fs.lock(b, use_byte, 1, LockKind::unlock), dos::dos_ok);
    // a's shared lock is still there: c may share but not take the byte alone.
    EXPECT_EQ(fs.lock(c, use_byte, 1, LockKind::exclusive), dos::dos_lock_violation);
    EXPECT_EQ(fs.lock(c, use_byte, 1, LockKind::shared), dos::dos_ok);
    // c has to let go before a can upgrade; its shared lock would refuse a just as b's did.
    EXPECT_EQ(fs.lock(c, use_byte, 1, LockKind::unlock), dos::dos_ok);
    // Alone now, a upgrades; downgraded again, it lets others share and nothing more.
    EXPECT_EQ(fs.lock(a, use_byte, 1, LockKind::exclusive), dos::dos_ok);
    EXPECT_EQ(fs.lock(c, use_byte, 1, LockKind::shared), dos::dos_lock_violation);
    EXPECT_EQ(fs.lock(a, use_byte, 1, LockKind::shared), dos::dos_ok);
    EXPECT_EQ(fs.lock(c, use_byte, 1, LockKind::shared), dos::dos_ok);
    EXPECT_EQ(fs.lock(b, use_byte, 1, LockKind::exclusive), dos::dos_lock_violation);
    for (const int h : {a, b, c}) EXPECT_EQ(fs.close(h), dos::dos_ok);
}

TEST_F(PosixLocks, AKindTheAccessDoesNotAllowOrABadHandleFails) {
    // Mode 0 opens for reading and 1 for writing. A shared lock needs an open that can read, an
    // exclusive one an open that can write.
    const int reading = open("users.dat", 0), writing = open("users.dat", 1);
    EXPECT_EQ(fs.lock(reading, 0, 1070, LockKind::exclusive), dos::dos_access_denied);
    EXPECT_EQ(fs.lock(writing, 0, 1070, LockKind::shared), dos::dos_access_denied);
    EXPECT_EQ(fs.lock(reading, 0, 1070, LockKind::shared), dos::dos_ok);
    // The bytes from 1070 on lie past the shared lock on 0 to 1069, so access alone decides the
    // result.
    EXPECT_EQ(fs.lock(writing, 1070, 1070, LockKind::exclusive), dos::dos_ok);
    EXPECT_EQ(fs.close(reading), dos::dos_ok);
    EXPECT_EQ(fs.lock(reading, 0, 1, LockKind::shared), dos::dos_invalid_handle);
    EXPECT_EQ(fs.lock(999, 0, 1, LockKind::shared), dos::dos_invalid_handle);
    EXPECT_EQ(fs.close(writing), dos::dos_ok);
}

// A child that waits to be killed, killed however the test ends.
struct Child {
    pid_t pid = -1;
    ~Child() {
        // Covers the child, where fork gave 0, and a child already reaped, where the test sets -1.
        // Passed to kill, 0 would signal the whole process group and -1 every process it may
        // reach.
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

TEST_F(PosixLocks, ALockOfAProcessKilledWithSigkillIsGone) {
    // The child reports through this pipe, so the parent does not test the locks before they are
    // taken.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    Child child;
    child.pid = ::fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
        // The child's own file system and open; it reports the lock and waits to be killed.
        posix::PosixFileSystem own;
        int handle = -1;
        const bool locked = own.open("users.dat", read_write, handle) == dos::dos_ok &&
                            own.lock(handle, use_byte, 1, LockKind::exclusive) == dos::dos_ok &&
                            own.lock(handle, 1070, 1070, LockKind::exclusive) == dos::dos_ok;
        const char answer = locked ? 'y' : 'n';
        // _exit leaves at once, without running the rest of the test program a second time in the
        // child.
        if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    // The parent has closed its own writing end, so a child that dies before answering gives end
    // of file here and not an endless wait.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, 'y');
    const int handle = open();
    EXPECT_EQ(fs.lock(handle, use_byte, 1, LockKind::shared), dos::dos_lock_violation);
    // Byte 2000 lies within the child's lock on 1070 to 2139, while the first record, asked for
    // next, is free.
    EXPECT_EQ(fs.lock(handle, 2000, 1, LockKind::shared), dos::dos_lock_violation);
    EXPECT_EQ(fs.lock(handle, 0, 1070, LockKind::exclusive), dos::dos_ok);
    ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
    int status = 0;
    // Waiting until the child is reaped makes sure its descriptors are closed, and with them its
    // locks gone, before the locks are tried again.
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    // The number may be given to another process once the child is reaped, so the destructor must
    // not signal it.
    child.pid = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(fs.lock(handle, use_byte, 1, LockKind::exclusive), dos::dos_ok);
    // Overlaps the lock this handle already has on the first record, which is no conflict with
    // itself, and takes in the child's former 1070 to 2139.
    EXPECT_EQ(fs.lock(handle, 0, use_byte, LockKind::exclusive), dos::dos_ok);
    EXPECT_EQ(fs.close(handle), dos::dos_ok);
}

TEST_F(PosixLocks, IdentifyOfANameAndOfAHandleAgreeUntilAnotherFileTakesTheName) {
    dir.write("temp.dat", "new players");
    const int held = open();
    dos::FileIdentity of_handle, of_name, of_other_case, of_temp, of_kept;
    ASSERT_EQ(fs.identify(held, of_handle), dos::dos_ok);
    ASSERT_EQ(fs.identify("users.dat", of_name), dos::dos_ok);
    ASSERT_EQ(fs.identify("Users.Dat", of_other_case), dos::dos_ok);
    ASSERT_EQ(fs.identify("TEMP.DAT", of_temp), dos::dos_ok);
    EXPECT_EQ(of_handle, of_name);
    EXPECT_EQ(of_other_case, of_name);
    EXPECT_NE(of_temp, of_name);
    // A second name is the same file.
    ASSERT_EQ(fs.link("users.dat", "old.dat"), dos::dos_ok);
    ASSERT_EQ(fs.identify("old.dat", of_kept), dos::dos_ok);
    EXPECT_EQ(of_kept, of_handle);

    ASSERT_EQ(fs.replace("temp.dat", "users.dat"), dos::dos_ok);
    // After the swap the handle keeps the old identity and the name has the one temp.dat had, so
    // comparing the two shows an open that its name has left behind.
    dos::FileIdentity handle_after, name_after;
    ASSERT_EQ(fs.identify(held, handle_after), dos::dos_ok);
    ASSERT_EQ(fs.identify("USERS.DAT", name_after), dos::dos_ok);
    EXPECT_EQ(handle_after, of_handle) << "the open stays with its file";
    EXPECT_EQ(name_after, of_temp) << "the name has the new file";
    EXPECT_NE(name_after, handle_after);
    const int reopened = open();
    dos::FileIdentity of_reopened;
    ASSERT_EQ(fs.identify(reopened, of_reopened), dos::dos_ok);
    EXPECT_EQ(of_reopened, name_after);
    for (const int h : {held, reopened}) EXPECT_EQ(fs.close(h), dos::dos_ok);
}

TEST_F(PosixLocks, IdentifyOfAMissingNameOrAClosedHandleFails) {
    // Starts from a value the test can recognise, so that a failed call that writes to it is
    // noticed.
    dos::FileIdentity identity{7, 7};
    EXPECT_EQ(fs.identify("nobody.dat", identity), dos::dos_file_not_found);
    // The missing part here is the directory node9, which gives a path error where a missing last
    // component gives a file error.
    EXPECT_EQ(fs.identify("node9\\users.dat", identity), dos::dos_path_not_found);
    const int handle = open();
    EXPECT_EQ(fs.close(handle), dos::dos_ok);
    EXPECT_EQ(fs.identify(handle, identity), dos::dos_invalid_handle);
    EXPECT_EQ(identity, (dos::FileIdentity{7, 7})) << "a failed identify leaves the identity alone";
}

}  // namespace
