#pragma once
#include <string>

#include "pc/backend/file_system.h"

namespace posix {

// Where the locks of a shared file live: on a lock file beside it, "users.lck" for
// "users.dat" (the name's extension replaced), never on the file itself. An open file
// description lock needs only the access its kind needs, so a read lock on users.dat can be
// taken by anyone who may read it, and a user with nothing but read access could hold up
// every program that writes it. The lock file is opened for reading and writing, and only
// those who may write the file it locks may open it: its owner, and its group when that is
// the file's group and the file is group-writable; never others. So whoever can hold one of
// the programs' locks could change the file anyway.
//
// It is made when missing (never through a link in its place), given the owner and group of
// the file it locks where this process may give them, and its mode (0600, or 0660 when the
// file is group-writable and the lock file has its group) whatever the umask. It is empty and
// stays; the locks' offsets are the file's own byte offsets, so a lock on the lock file
// stands for the same bytes of the file. Files whose names differ only in the extension
// share one lock file, which only makes their programs wait for each other more.
struct LockFile {
    int fd = -1;  // -1: refused, for `cause`
    pc::backend::DosError error = pc::backend::dos_ok;
    pc::backend::HostCause cause = pc::backend::HostCause::unknown;
};

// The lock file's path for the file at `path`: in its directory, its name's extension
// replaced by ".lck".
std::string lock_file_path(const std::string& path);

// Opens (and makes) the lock file of the file open on `locked_fd` at `locked_path`, for
// reading and writing, close-on-exec. A symbolic link, anything but a regular file, and a
// file that others than the locked file's writers may open and this process cannot put
// right, are refused.
LockFile open_lock_file(const std::string& locked_path, int locked_fd);

}  // namespace posix
