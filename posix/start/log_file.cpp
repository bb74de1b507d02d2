#include "posix/start/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/files/host_names.h"

namespace posix {
namespace {

// What a name that is not a file is, for the refusal; empty for a file.
std::string not_a_file(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISFIFO(mode)) return "a FIFO, not a file";
    if (S_ISDIR(mode)) return "a directory, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "not a file";
}

// The kernel's rule for protected symlinks: in a directory that is sticky and that anyone
// may write, a link is followed only by its owner or when the directory's owner made it.
bool link_may_be_followed(const std::string& path, const struct stat& link, std::string& error) {
    const std::string directory = parent_directory(path);
    struct stat holder {};
    if (::stat(directory.c_str(), &holder) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool open_to_all = (holder.st_mode & S_ISVTX) && (holder.st_mode & S_IWOTH);
    if (!open_to_all || link.st_uid == ::geteuid() || link.st_uid == holder.st_uid) return true;
    error = "a symbolic link that another user made in " + directory + ", which anyone may write; not followed";
    return false;
}

}  // namespace

int open_log_file(const std::string& path, std::string& error) {
    struct stat named {};  // all zero when there is nothing of the name yet
    if (::lstat(path.c_str(), &named) == 0) {
        struct stat target = named;
        if (S_ISLNK(named.st_mode)) {
            if (!link_may_be_followed(path, named, error)) return -1;
            // A link to nothing yet makes its file.
            if (::stat(path.c_str(), &target) != 0) target.st_mode = S_IFREG;
        }
        error = not_a_file(target.st_mode);
        if (!error.empty()) return -1;
    }
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // What was no link when looked at must be none when opened.
    if (!S_ISLNK(named.st_mode)) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    // Put there between the look and the open, a FIFO with a reader or a device opens too.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) opened.st_mode = 0;
    error = not_a_file(opened.st_mode);
    if (error.empty() && ::fcntl(fd, F_SETFL, O_APPEND) != 0) error = std::strerror(errno);
    if (!error.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace posix
