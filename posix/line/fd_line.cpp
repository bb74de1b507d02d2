/*
 * Takes on descriptors that were opened elsewhere. One function attaches a descriptor to the line
 * after checking its access mode; the other judges a bare number by its range and by what it
 * refers to. The second does not look at the access mode, so passing it does not mean that open()
 * will succeed.
 */
#include "posix/line/fd_line.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

bool FdLine::open(int fd, bool owned, std::string& error) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        error = "descriptor " + std::to_string(fd) + " is not open";
        return false;
    }
    // The access mode is a value within a mask, not separate bits, so it is compared whole.
    if ((flags & O_ACCMODE) != O_RDWR) {
        error = "descriptor " + std::to_string(fd) + " is not open for reading and writing";
        return false;
    }
    attach(fd, fd, owned ? Holder::line : Holder::lender);
    return true;
}

bool check_caller_connection(int fd, std::string& error) {
    // If the limit cannot be read it stays infinite, and only negative numbers fail the range
    // test.
    rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (fd < 0 || static_cast<rlim_t>(fd) >= limit.rlim_cur) {
        error = "descriptor " + std::to_string(fd) + " is outside those this process may have (0 to " +
                std::to_string(limit.rlim_cur - 1) + ")";
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        error = "descriptor " + std::to_string(fd) + " is not open";
        return false;
    }
    if (!S_ISSOCK(status.st_mode) && isatty(fd) != 1) {
        error = "descriptor " + std::to_string(fd) + " is not a socket or a terminal";
        return false;
    }
    return true;
}

}  // namespace posix
