#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc::backend {

// DOS error codes, as the file services report them.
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

// Files as DOS programs see them: names are DOS paths ("\" or "/" separate components)
// and are case-insensitive. Every operation returns a DosError.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // mode: the DOS access-and-sharing code; bits 0-2 give the access (0 read, 1 write,
    // 2 read and write).
    virtual int open(std::string_view name, uint8_t mode, int& handle) = 0;
    virtual int create(std::string_view name, int& handle) = 0;  // truncates
    virtual int read(int handle, void* buffer, size_t count, size_t& done) = 0;
    virtual int write(int handle, const void* buffer, size_t count, size_t& done) = 0;
    virtual int seek(int handle, uint64_t position) = 0;
    virtual int size(int handle, uint64_t& bytes) = 0;
    virtual int flush(int handle) = 0;  // to stable storage
    virtual int close(int handle) = 0;
    virtual int erase(std::string_view name) = 0;
    virtual int rename(std::string_view from, std::string_view to) = 0;  // fails if `to` exists
    // A second name for a file; fails with dos_access_denied when `to` exists.
    virtual int link(std::string_view from, std::string_view to) = 0;
    // Durable replacement: `from` takes the place of `to` in one atomic step.
    virtual int replace(std::string_view from, std::string_view to) = 0;
    virtual EntryKind find(std::string_view name) = 0;
    virtual int identify(std::string_view name, FileIdentity& identity) = 0;
    virtual int identify(int handle, FileIdentity& identity) = 0;
    // Advisory locks by which programs that share a file coordinate: held by the open
    // behind `handle` on the bytes from `start` on (past the file's end too), against every
    // other open of the file, in this or another process, until unlocked, closed or the
    // process ends. Shared locks go together, an exclusive one stands alone; asking again
    // on the same handle changes the kind of what it holds there. Never waits: a conflict
    // gives dos_lock_violation and leaves the handle's locks as they were.
    virtual int lock(int handle, uint64_t start, uint64_t length, LockKind kind) = 0;
};

}  // namespace pc::backend
