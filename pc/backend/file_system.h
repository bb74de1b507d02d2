#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::backend {

// DOS error codes, as the file services report them: every code the programs can raise by
// its name, which the run-time's messages give it.
enum DosError : int {
    dos_ok = 0,
    dos_file_not_found = 2,
    dos_path_not_found = 3,
    dos_too_many_open_files = 4,
    dos_access_denied = 5,
    dos_invalid_handle = 6,
    dos_invalid_access_code = 12,
    dos_invalid_drive = 15,
    dos_not_same_device = 17,
    dos_no_more_files = 18,
    dos_write_fault = 29,
    dos_read_fault = 30,
    dos_general_failure = 31,
    dos_sharing_violation = 32,
    dos_lock_violation = 33,
    dos_file_exists = 80,
};

enum class EntryKind { none, file, directory };

// Which file a name or an open handle stands for: two names or handles of the same file
// have the same identity, a file put in a name's place another.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

enum class LockKind { unlock, shared, exclusive };

// Why the host cannot use a name, as far as it knows: a DOS error code says only what kind
// of failure it was.
enum class HostCause {
    unknown,
    missing_file,
    missing_directory,  // a directory on the way
    not_a_directory,    // a file on the way where a directory should be
    no_drive,           // a drive letter that stands for no host directory
    is_a_directory,
    permission_denied,
    read_only,
    disk_full,
    io_error,
    too_many_open_files,
    // Of the lock file that carries a name's locks (see FileSystem::lock):
    symbolic_link,       // a link in its place, which is never followed
    not_a_regular_file,  // a FIFO, a device...
    open_to_outsiders,   // users who may not write the file it locks may open it
};

// A DOS name as the host has it, for the messages that name a file.
struct HostFile {
    // As the host opens it: the components that exist in their own case, then the first
    // missing one and the rest as given, "/" between them; from the root when the host has a
    // current directory. A name on a drive with no directory stays as given.
    std::string path;
    size_t missing_at = std::string::npos;  // where in `path` the first missing component starts
    // What is missing, or a directory where a file should be; else what made the host's
    // last failed operation on the name, or on a handle opened by it, fail.
    HostCause cause = HostCause::unknown;
    // When that failure was the lock file's that carries the name's locks: its path, as
    // `path` is given; `cause` is then the lock file's.
    std::string lock_file = {};
};

// Files as DOS programs see them: names are DOS paths ("\" or "/" separate components)
// and are case-insensitive.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // mode: the DOS access-and-sharing code; bits 0-2 give the access (0 read, 1 write,
    // 2 read and write).
    virtual DosError open(std::string_view name, uint8_t mode, int& handle) = 0;
    virtual DosError create(std::string_view name, int& handle) = 0;  // truncates
    virtual DosError read(int handle, void* buffer, size_t count, size_t& done) = 0;
    virtual DosError write(int handle, const void* buffer, size_t count, size_t& done) = 0;
    virtual DosError seek(int handle, uint64_t position) = 0;
    virtual DosError size(int handle, uint64_t& bytes) = 0;
    virtual DosError flush(int handle) = 0;  // to stable storage
    virtual DosError close(int handle) = 0;
    virtual DosError erase(std::string_view name) = 0;
    virtual DosError rename(std::string_view from, std::string_view to) = 0;  // fails if `to` exists
    // A second name for a file; fails with dos_access_denied when `to` exists.
    virtual DosError link(std::string_view from, std::string_view to) = 0;
    // Durable replacement: `from` takes the place of `to` in one atomic step.
    virtual DosError replace(std::string_view from, std::string_view to) = 0;
    virtual EntryKind find(std::string_view name) = 0;
    virtual DosError identify(std::string_view name, FileIdentity& identity) = 0;
    virtual DosError identify(int handle, FileIdentity& identity) = 0;
    // Advisory locks by which programs that share a file coordinate: held by the open
    // behind `handle` on the bytes from `start` on (past the file's end too), against every
    // other open of the file, in this or another process, until unlocked, closed or the
    // process ends. Shared locks go together, an exclusive one stands alone; asking again
    // on the same handle changes the kind of what it holds there. Never waits: a conflict
    // gives dos_lock_violation and leaves the handle's locks as they were. A shared lock
    // needs an open that may read, an exclusive one an open that may write.
    // The locks may be kept with the name rather than with the file (the Linux host keeps
    // them on a lock file beside it, which only those who may write the file can open): a
    // file that takes the name then meets the locks held on opens of the one it replaced.
    virtual DosError lock(int handle, uint64_t start, uint64_t length, LockKind kind) = 0;
    // Changes nothing: a name that fails or is missing is shown to the sysop by it.
    virtual HostFile host_file(std::string_view name) = 0;
    // A file that must not outlast a program that a signal ends (SIGINT, SIGTERM, SIGHUP, a
    // crash): a temporary file before it takes its place. The host erases it as the signal
    // ends the program. One at a time; an empty name: none any more.
    virtual void erase_if_signalled(std::string_view name) = 0;
};

}  // namespace pc::backend
