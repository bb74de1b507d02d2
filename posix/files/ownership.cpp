/*
 * Copies ownership onto an open file, trying owner and group together, then the group alone.
 */
#include "posix/files/ownership.h"

#include <unistd.h>

namespace posix {

void give_owner_and_group(int fd, const struct stat& like) {
    if (::fchown(fd, like.st_uid, like.st_gid) == 0) return;
    // An owner of -1 leaves the owner unchanged.
    const int ignored = ::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
    static_cast<void>(ignored);
}

}  // namespace posix
