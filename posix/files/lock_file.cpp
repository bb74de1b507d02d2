#include "posix/files/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/files/file_system.h"
#include "posix/files/ownership.h"

namespace posix {

namespace dos = pc::backend;

namespace {

constexpr mode_t owner_rw = S_IRUSR | S_IWUSR;
constexpr mode_t group_rw = S_IRGRP | S_IWGRP;
constexpr mode_t others_any = S_IRWXO;

// The group may open the lock file only where it may write the locked file.
bool group_writes(const struct stat& lock, const struct stat& locked) {
    return (locked.st_mode & S_IWGRP) != 0 && lock.st_gid == locked.st_gid;
}

mode_t wanted_mode(const struct stat& lock, const struct stat& locked) {
    return owner_rw | (group_writes(lock, locked) ? group_rw : 0);
}

// Nobody but the locked file's writers may open the lock file. Its owner can always give
// itself access, so it must be one of them: the file's owner, root, this process (which has
// the file open for writing), or a member of the file's group where that group writes it
// (only a member may give a file its group, and only a member may make one in a game
// directory of mode 2770).
bool only_writers_open(const struct stat& lock, const struct stat& locked) {
    if ((lock.st_mode & others_any) != 0) return false;
    if ((lock.st_mode & S_IRWXG) != 0 && !group_writes(lock, locked)) return false;
    return lock.st_uid == locked.st_uid || lock.st_uid == 0 || lock.st_uid == ::geteuid() || group_writes(lock, locked);
}

LockFile refused(int fd, dos::HostCause cause) {
    if (fd >= 0) ::close(fd);
    return {-1, dos::dos_access_denied, cause};
}

// O_NOFOLLOW's ELOOP is the link in the lock file's place.
LockFile failed(int error_number) {
    if (error_number == ELOOP) return {-1, dos::dos_access_denied, dos::HostCause::symbolic_link};
    return {-1, dos_error(error_number), host_cause(error_number)};
}

}  // namespace

std::string lock_file_path(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    const size_t stem_end = dot == std::string::npos || dot <= name_at ? path.size() : dot;
    return path.substr(0, stem_end) + ".lck";
}

LockFile open_lock_file(const std::string& locked_path, int locked_fd) {
    struct stat locked;
    if (::fstat(locked_fd, &locked) != 0) return failed(errno);
    const std::string path = lock_file_path(locked_path);
    // Never blocks (a FIFO in its place), never follows a link, never becomes a terminal.
    constexpr int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, owner_rw);
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags);
    if (fd < 0) return failed(errno);
    struct stat lock;
    if (::fstat(fd, &lock) != 0) return refused(fd, dos::HostCause::unknown);
    if (!S_ISREG(lock.st_mode)) return refused(fd, dos::HostCause::not_a_regular_file);
    // Put right what this process may: the owner and group, then the mode, whatever the umask
    // made of it and whoever made it.
    if (lock.st_uid != locked.st_uid || lock.st_gid != locked.st_gid) {
        give_owner_and_group(fd, locked);
        ::fstat(fd, &lock);
    }
    const mode_t wanted = wanted_mode(lock, locked);
    if ((lock.st_mode & 07777) != wanted && ::fchmod(fd, wanted) == 0) ::fstat(fd, &lock);
    if (!only_writers_open(lock, locked)) return refused(fd, dos::HostCause::open_to_outsiders);
    return {fd};
}

}  // namespace posix
