#pragma once
#include <sys/stat.h>

namespace posix {

// Gives the file open on `fd` the owner and group of `like` as far as this process may: root
// gives both, another account the group when it is in that group; what cannot be given
// stays as it was, without a word, since the file is no less usable for it.
void give_owner_and_group(int fd, const struct stat& like);

}  // namespace posix
