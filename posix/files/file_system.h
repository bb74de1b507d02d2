#pragma once
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend/file_system.h"

namespace posix {

// The DOS error code for a failed system call's errno.
pc::backend::DosError dos_error(int error_number);
// What the host tells of a failed system call's errno.
pc::backend::HostCause host_cause(int error_number);

// The host directory that stands for the root of each drive, A: to Z:. A drive with none
// has no meaning here, and a name on it fails as an invalid drive.
using DriveRoots = std::array<std::string, 26>;

struct HostName;

// DOS files on the Linux file system, relative to the process's current directory. Every
// component of a name is matched case-insensitively (ASCII) against its directory, so the
// upper-cased names of DOS programs find lower-case files; "\" and "/" both separate
// components and a leading one starts at the root. "C:" leads to the directory the drive
// roots give C, matched as written; the components after it as above. Of an open mode only
// the access bits count: Linux has no mandatory locks to carry the sharing bits. Locks are
// open file description locks on the file's lock file (lock_file.h), which each open that
// locks opens for itself: they belong to one open, not to the process, so two opens in one
// process exclude each other as two programs do, and the kernel drops them with the last
// descriptor of their open, however the program ends. A failed operation's errno is kept by
// the path it failed on until the path is opened again, for host_file to tell why.
class PosixFileSystem final : public pc::backend::FileSystem {
public:
    explicit PosixFileSystem(DriveRoots drive_roots = {});
    ~PosixFileSystem() override;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    pc::backend::DosError open(std::string_view name, uint8_t mode, int& handle) override;
    pc::backend::DosError create(std::string_view name, int& handle) override;
    pc::backend::DosError read(int handle, void* buffer, size_t count, size_t& done) override;
    pc::backend::DosError write(int handle, const void* buffer, size_t count, size_t& done) override;
    pc::backend::DosError seek(int handle, uint64_t position) override;
    pc::backend::DosError size(int handle, uint64_t& bytes) override;
    pc::backend::DosError flush(int handle) override;
    pc::backend::DosError close(int handle) override;
    pc::backend::DosError erase(std::string_view name) override;
    pc::backend::DosError rename(std::string_view from, std::string_view to) override;
    pc::backend::DosError link(std::string_view from, std::string_view to) override;
    pc::backend::DosError replace(std::string_view from, std::string_view to) override;
    pc::backend::EntryKind find(std::string_view name) override;
    pc::backend::DosError identify(std::string_view name, pc::backend::FileIdentity& identity) override;
    pc::backend::DosError identify(int handle, pc::backend::FileIdentity& identity) override;
    pc::backend::DosError lock(int handle, uint64_t start, uint64_t length, pc::backend::LockKind kind) override;
    pc::backend::HostFile host_file(std::string_view name) override;
    // The name as its host path, for the fatal signals' handler (posix/process).
    void erase_if_signalled(std::string_view name) override;

private:
    struct OpenFile {
        int fd = -1;  // -1 for a free slot
        std::string path;
        bool can_read = false;
        bool can_write = false;
        int lock_fd = -1;  // the lock file's own open, from the first lock on
    };

    HostName host_name(std::string_view name) const;
    int add_handle(const OpenFile& file);
    const OpenFile* open_file(int handle) const;  // none when the handle is not open
    // Keeps why an operation on `path` failed, and returns `error`.
    pc::backend::DosError failed(const std::string& path, int error_number, pc::backend::DosError error);

    std::vector<OpenFile> opens;          // by handle
    std::map<std::string, int> failures;  // the last failure's errno, by host path
    // Why the lock file of the file at a host path was refused, the last time.
    std::map<std::string, pc::backend::HostCause> lock_file_failures;
    DriveRoots drive_roots;
};

}  // namespace posix
