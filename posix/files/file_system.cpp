/*
 * Carries out DOS file calls on the host's POSIX files: a DOS name is resolved to a host path, the
 * system call is made, and its errno comes back as a DOS error. Open files sit in a table of
 * slots, where a negative descriptor marks a free one. DOS errors are coarse, so many failing
 * calls also note the errno under the host path, and host_file() later turns that note into a
 * cause; opening or creating the path successfully clears it. Byte-range locks are taken on a
 * separate lock file, opened at a handle's first lock.
 */
#include "posix/files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "posix/files/host_names.h"
#include "posix/files/lock_file.h"
#include "posix/files/ownership.h"
#include "posix/process/erase_on_signal.h"

namespace posix {

namespace dos = pc::backend;

namespace {

constexpr int first_handle = 5;  // 0-4 are the standard devices on DOS

// Flushes a file (`flags` 0) or a directory (O_DIRECTORY) to disk by path. fsync needs a
// descriptor but no write access, so read permission is enough.
dos::DosError sync_path(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return dos_error(errno);
    // The result is worked out before the close, which could set errno itself.
    const dos::DosError result = ::fsync(fd) == 0 ? dos::dos_ok : dos_error(errno);
    ::close(fd);
    return result;
}

// The new file takes the place of the old one for everyone who used it: a purge run by root
// or by another account must not leave the nodes' account a file it can no longer write.
// Giving the file away needs privilege; without it the group is still tried, and a file
// that cannot be given over keeps ours rather than failing the replacement.
void take_over_access(const std::string& path, const std::string& replaced) {
    struct stat old_file;
    if (::stat(replaced.c_str(), &old_file) != 0) return;
    // O_NOFOLLOW makes the open fail on a symbolic link, so owner and mode are never changed on a
    // file elsewhere that a link points at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return;
    // The owner goes first and the mode after it, as a change of owner can clear mode bits. Only
    // the permission bits are carried over: 0100664 & 0777 gives 0664, without file type, set-id
    // or sticky bits.
    give_owner_and_group(fd, old_file);
    ::fchmod(fd, old_file.st_mode & 0777);
    ::close(fd);
}

// Renames without ever replacing `to`: a file system without the no-replace flag gets a
// hard link, which fails when the name is taken, and then the old name goes.
dos::DosError rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return dos::dos_ok;
    // EINVAL (the file system lacks the flag) and ENOSYS (the kernel lacks the call) go on to the
    // hard link; any other failure is final. A taken name is reported as access denied here, not
    // as the file_exists that dos_error() would give.
    if (errno != EINVAL && errno != ENOSYS) return errno == EEXIST ? dos::dos_access_denied : dos_error(errno);
    if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? dos::dos_access_denied : dos_error(errno);
    // Until this succeeds the file has both names. When the old one cannot be removed, the new one
    // is taken back, so that a failed rename does not leave a second name.
    if (::unlink(from.c_str()) == 0) return dos::dos_ok;
    const dos::DosError error = dos_error(errno);
    ::unlink(to.c_str());
    return error;
}

// A read or write on a handle we hold fails with EBADF only when the handle was opened
// without that access, which DOS reports as access denied.
dos::DosError transfer_error(int error_number) {
    return error_number == EBADF ? dos::dos_access_denied : dos_error(error_number);
}

}  // namespace

// Several errnos fold into one DOS error, and those without a counterpart, such as ENOSPC or EIO,
// become a general failure. Callers that need another answer for an errno must test it before they
// come here, as write() does for a full disk.
dos::DosError dos_error(int error_number) {
    switch (error_number) {
        case ENOENT: return dos::dos_file_not_found;
        case ENOTDIR:
        case ENAMETOOLONG: return dos::dos_path_not_found;
        case EMFILE:
        case ENFILE: return dos::dos_too_many_open_files;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case ENOTEMPTY: return dos::dos_access_denied;
        case EBADF: return dos::dos_invalid_handle;
        case EXDEV: return dos::dos_not_same_device;
        case EEXIST: return dos::dos_file_exists;
        default: return dos::dos_general_failure;
    }
}

// Keeps apart what dos_error() merges: EACCES, EROFS and EISDIR are all access denied to DOS, but
// three different causes here.
dos::HostCause host_cause(int error_number) {
    switch (error_number) {
        case ENOENT: return dos::HostCause::missing_file;
        case ENOTDIR: return dos::HostCause::not_a_directory;
        case EISDIR: return dos::HostCause::is_a_directory;
        case EACCES:
        case EPERM: return dos::HostCause::permission_denied;
        case EROFS: return dos::HostCause::read_only;
        case ENOSPC:
        case EDQUOT: return dos::HostCause::disk_full;
        case EIO: return dos::HostCause::io_error;
        case EMFILE:
        case ENFILE: return dos::HostCause::too_many_open_files;
        default: return dos::HostCause::unknown;
    }
}

PosixFileSystem::PosixFileSystem(DriveRoots roots) : drive_roots(std::move(roots)) {}

PosixFileSystem::~PosixFileSystem() {
    // Closed slots stay in the table with negative descriptors, so both are tested. Closing a lock
    // descriptor also lets go of the locks held through it.
    for (const OpenFile& file : opens) {
        if (file.fd >= 0) ::close(file.fd);
        if (file.lock_fd >= 0) ::close(file.lock_fd);
    }
}

HostName PosixFileSystem::host_name(std::string_view name) const { return resolve_name(name, drive_roots); }

int PosixFileSystem::add_handle(const OpenFile& file) {
    // The path has just been opened, so what was noted about earlier failures on it no longer
    // holds.
    failures.erase(file.path);
    lock_file_failures.erase(file.path);
    // The lowest free slot is used first, as DOS does with handles. With handles 5, 6 and 7 open,
    // closing 6 frees slot 1, and the next open gets 1 + 5 = 6 again.
    for (size_t i = 0; i < opens.size(); ++i)
        if (opens[i].fd < 0) {
            opens[i] = file;
            return first_handle + static_cast<int>(i);
        }
    opens.push_back(file);
    return first_handle + static_cast<int>(opens.size() - 1);
}

// Null for a handle below 5, past the table or already closed. The pointer looks into the table
// itself, so it must not be used once its slot has been cleared.
const PosixFileSystem::OpenFile* PosixFileSystem::open_file(int handle) const {
    const int slot = handle - first_handle;
    if (slot < 0 || static_cast<size_t>(slot) >= opens.size() || opens[static_cast<size_t>(slot)].fd < 0)
        return nullptr;
    return &opens[static_cast<size_t>(slot)];
}

// Notes the errno for host_file() and hands `error` back unchanged. The lock file's note goes
// because host_file() looks there first and would otherwise report the older failure.
dos::DosError PosixFileSystem::failed(const std::string& path, int error_number, dos::DosError error) {
    failures[path] = error_number;
    lock_file_failures.erase(path);
    return error;
}

dos::DosError PosixFileSystem::open(std::string_view name, uint8_t mode, int& handle) {
    static constexpr int access_flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // Only the low three bits choose the access; the others are ignored. Mode 0x42 gives 2, read
    // and write, while 3 to 7 are refused.
    const int access = mode & 7;
    if (access > 2) return dos::dos_invalid_access_code;
    const HostName host = host_name(name);
    if (host.error) return host.error;
    if (!host.exists) return dos::dos_file_not_found;
    const int fd = ::open(host.path.c_str(), access_flags[access] | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failed(host.path, errno, dos_error(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failed(host.path, EISDIR, dos::dos_access_denied);  // DOS opens no directory as a file
    }
    // Access 0 reads, 1 writes and 2 does both, hence "not 1" for reading and "not 0" for writing.
    // lock() checks these two flags later.
    handle = add_handle({fd, host.path, access != 1, access != 0});
    return dos::dos_ok;
}

dos::DosError PosixFileSystem::create(std::string_view name, int& handle) {
    const HostName host = host_name(name);
    if (host.error) return host.error;
    // An existing file is emptied but keeps its mode; 0644, less the umask, applies only to a new
    // one.
    const int fd = ::open(host.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return failed(host.path, errno, dos_error(errno));
    handle = add_handle({fd, host.path, true, true});
    return dos::dos_ok;
}

dos::DosError PosixFileSystem::read(int handle, void* buffer, size_t count, size_t& done) {
    done = 0;
    const OpenFile* file = open_file(handle);
    if (!file) return dos::dos_invalid_handle;
    // One read may return less than asked, so it goes on until `count` is reached or the file
    // ends. A `done` below `count` with dos_ok therefore means end of file; after an error, `done`
    // still holds what was read before it.
    while (done < count) {
        const ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(file->path, errno, transfer_error(errno));
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return dos::dos_ok;
}

dos::DosError PosixFileSystem::write(int handle, const void* buffer, size_t count, size_t& done) {
    done = 0;
    const OpenFile* file = open_file(handle);
    if (!file) return dos::dos_invalid_handle;
    // With 512 bytes asked for and room for 200, the first write gives `done` = 200, the next
    // fails with ENOSPC, and the caller gets dos_ok with 200.
    while (done < count) {
        const ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A full disk is a short write on DOS, not an error; the host still knows why.
        if (n < 0 && (errno == ENOSPC || errno == EFBIG)) return failed(file->path, errno, dos::dos_ok);
        if (n < 0) return failed(file->path, errno, transfer_error(errno));
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return dos::dos_ok;
}

dos::DosError PosixFileSystem::seek(int handle, uint64_t position) {
    const OpenFile* file = open_file(handle);
    if (!file) return dos::dos_invalid_handle;
    if (::lseek(file->fd, static_cast<off_t>(position), SEEK_SET) < 0)
        return failed(file->path, errno, dos_error(errno));
    return dos::dos_ok;
}

dos::DosError PosixFileSystem::size(int handle, uint64_t& bytes) {
    const OpenFile* file = open_file(handle);
    if (!file) return dos::dos_invalid_handle;
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return failed(file->path, errno, dos_error(errno));
    bytes = static_cast<uint64_t>(st.st_size);
    return dos::dos_ok;
}

dos::DosError PosixFileSystem::flush(int handle) {
    const OpenFile* file = open_file(handle);
    if (!file) return dos::dos_invalid_handle;
    return ::fsync(file->fd) == 0 ? dos::dos_ok : failed(file->path, errno, dos_error(errno));
}

dos::DosError PosixFileSystem::close(int handle) {
    const OpenFile* file = open_file(handle);
    if (!file) return dos::dos_invalid_handle;
    // A copy, because the next line clears the slot that `file` points at, while the descriptors
    // and the path are still needed.
    const OpenFile closing = *file;
    opens[static_cast<size_t>(handle - first_handle)] = {};
    // Its locks go with it.
    if (closing.lock_fd >= 0) ::close(closing.lock_fd);
    // After EINTR the descriptor is gone all the same on Linux.
    if (::close(closing.fd) != 0 && errno != EINTR) return failed(closing.path, errno, dos_error(errno));
    return dos::dos_ok;
}

dos::DosError PosixFileSystem::erase(std::string_view name) {
    const HostName host = host_name(name);
    if (host.error) return host.error;
    if (!host.exists) return dos::dos_file_not_found;
    return ::unlink(host.path.c_str()) == 0 ? dos::dos_ok : failed(host.path, errno, dos_error(errno));
}

dos::DosError PosixFileSystem::rename(std::string_view from, std::string_view to) {
    const HostName source = host_name(from);
    if (source.error) return source.error;
    if (!source.exists) return dos::dos_file_not_found;
    // A case variant of `to` resolves to that entry, so the no-replace rename refuses it too.
    const HostName target = host_name(to);
    if (target.error) return target.error;
    const dos::DosError error = rename_no_replace(source.path, target.path);
    return error ? failed(source.path, errno, error) : error;
}

dos::DosError PosixFileSystem::link(std::string_view from, std::string_view to) {
    const HostName source = host_name(from);
    if (source.error) return source.error;
    if (!source.exists) return dos::dos_file_not_found;
    // As with rename, a case variant of `to` resolves to that entry and is refused.
    const HostName target = host_name(to);
    if (target.error) return target.error;
    if (::link(source.path.c_str(), target.path.c_str()) == 0) return dos::dos_ok;
    return failed(source.path, errno, errno == EEXIST ? dos::dos_access_denied : dos_error(errno));
}

dos::DosError PosixFileSystem::replace(std::string_view from, std::string_view to) {
    const HostName source = host_name(from);
    if (source.error) return source.error;
    if (!source.exists) return dos::dos_file_not_found;
    const HostName target = host_name(to);
    if (target.error) return target.error;
    // This must come before the rename, after which the old file's owner and mode can no longer be
    // read under that name.
    if (target.exists) take_over_access(source.path, target.path);
    // The data must be on disk before the name points at it, and the new name before we
    // report success.
    if (const dos::DosError error = sync_path(source.path, 0)) return failed(source.path, errno, error);
    if (::rename(source.path.c_str(), target.path.c_str()) != 0) return failed(source.path, errno, dos_error(errno));
    // From here on the new file is already in place, and an error means only that the change may
    // not have reached the disk.
    const std::string target_directory = parent_directory(target.path);
    if (const dos::DosError error = sync_path(target_directory, O_DIRECTORY)) return failed(target.path, errno, error);
    const std::string source_directory = parent_directory(source.path);
    // One directory sync covers both names when they share it; otherwise the removal of the old
    // name is synced as well.
    if (source_directory == target_directory) return dos::dos_ok;
    const dos::DosError error = sync_path(source_directory, O_DIRECTORY);
    return error ? failed(target.path, errno, error) : error;
}

namespace {

// Device and inode together name one file on the host, so two hard links to it give equal
// identities.
dos::FileIdentity identity_of(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The process's current directory, ending in "/"; empty when it has none.
std::string current_directory() {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return "";
    const std::string directory = buffer;
    // The root is already its own slash; "/srv" becomes "/srv/", ready for a relative path to be
    // appended.
    return directory == "/" ? directory : directory + "/";
}

}  // namespace

dos::DosError PosixFileSystem::identify(std::string_view name, dos::FileIdentity& identity) {
    const HostName host = host_name(name);
    if (host.error) return host.error;
    if (!host.exists) return dos::dos_file_not_found;
    struct stat st;
    if (::stat(host.path.c_str(), &st) != 0) return dos_error(errno);
    identity = identity_of(st);
    return dos::dos_ok;
}

// Asks the open descriptor, not the name, so the answer stays the same after the file has been
// renamed or its name given to another file.
dos::DosError PosixFileSystem::identify(int handle, dos::FileIdentity& identity) {
    const OpenFile* file = open_file(handle);
    if (!file) return dos::dos_invalid_handle;
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return dos_error(errno);
    identity = identity_of(st);
    return dos::dos_ok;
}

dos::DosError PosixFileSystem::lock(int handle, uint64_t start, uint64_t length, dos::LockKind kind) {
    if (!open_file(handle)) return dos::dos_invalid_handle;
    OpenFile& file = opens[static_cast<size_t>(handle - first_handle)];
    // The lock file is opened for both kinds; the open's own access still decides, as it
    // would for a lock on the file itself.
    if ((kind == dos::LockKind::shared && !file.can_read) || (kind == dos::LockKind::exclusive && !file.can_write))
        return dos::dos_access_denied;
    if (file.lock_fd < 0 && kind == dos::LockKind::unlock) return dos::dos_ok;  // it holds nothing
    // The lock file is opened once and its descriptor kept until close(), since closing it would
    // drop the locks. A failure is noted apart from `failures`, so that host_file() can name the
    // lock file too.
    if (file.lock_fd < 0) {
        const LockFile lock_file = open_lock_file(file.path, file.fd);
        if (lock_file.fd < 0) {
            lock_file_failures[file.path] = lock_file.cause;
            return lock_file.error;
        }
        file.lock_fd = lock_file.fd;
        lock_file_failures.erase(file.path);
    }
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock request = {};
    request.l_type = kind == dos::LockKind::exclusive ? F_WRLCK : kind == dos::LockKind::shared ? F_RDLCK : F_UNLCK;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(start);
    request.l_len = static_cast<off_t>(length);
    // Does not wait for a range that is held. The lock belongs to the open file description, not
    // the process, so closing some other descriptor of the same file does not release it, as it
    // would a classic fcntl lock.
    if (::fcntl(file.lock_fd, F_OFD_SETLK, &request) == 0) return dos::dos_ok;
    if (errno == EAGAIN || errno == EACCES) return dos::dos_lock_violation;
    return failed(file.path, errno, dos_error(errno));
}

// An unresolvable name and a failed stat both count as none. Whatever exists and is no directory
// counts as a file, devices included.
pc::backend::EntryKind PosixFileSystem::find(std::string_view name) {
    const HostName host = host_name(name);
    if (host.error || !host.exists) return dos::EntryKind::none;
    struct stat st;
    if (::stat(host.path.c_str(), &st) != 0) return dos::EntryKind::none;
    return S_ISDIR(st.st_mode) ? dos::EntryKind::directory : dos::EntryKind::file;
}

dos::HostFile PosixFileSystem::host_file(std::string_view name) {
    const HostName host = host_name(name);
    if (host.error == dos::dos_invalid_drive) return {host.path, host.missing_at, dos::HostCause::no_drive};
    dos::HostFile file{host.path, host.missing_at};
    struct stat st;
    if (host.missing_at != std::string::npos) {
        // The directory the missing component was looked for in, without its last "/".
        const std::string before = host.path.substr(0, host.missing_at > 1 ? host.missing_at - 1 : host.missing_at);
        if (::stat(before.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            file.cause = dos::HostCause::not_a_directory;
        else
            file.cause = host.error ? dos::HostCause::missing_directory : dos::HostCause::missing_file;
    } else if (::stat(host.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        file.cause = dos::HostCause::is_a_directory;
    } else if (const auto refused = lock_file_failures.find(host.path); refused != lock_file_failures.end()) {
        // Whichever note is found here is the latest: failed() and add_handle() remove the lock
        // file's note, so one still present was made after them.
        file.cause = refused->second;
    } else if (const auto failure = failures.find(host.path); failure != failures.end()) {
        file.cause = host_cause(failure->second);
    }
    if (!file.path.starts_with('/')) {
        const std::string directory = current_directory();
        file.path = directory + file.path;
        // The offset moves along with the prefix: "c/x" missing at 2 under "/srv/" becomes
        // "/srv/c/x" missing at 7.
        if (file.missing_at != std::string::npos) file.missing_at += directory.size();
    }
    // The note is looked up under the path as resolved, the key it was stored by, while the lock
    // file's path is built from the completed one.
    if (lock_file_failures.contains(host.path)) file.lock_file = lock_file_path(file.path);
    return file;
}

void PosixFileSystem::erase_if_signalled(std::string_view name) {
    // The name is resolved now, ahead of any signal, so that only a finished host path is handed
    // over. An empty name is passed on as an empty path, without being resolved.
    erase_on_fatal_signals(name.empty() ? std::string() : host_name(name).path);
}

}  // namespace posix
