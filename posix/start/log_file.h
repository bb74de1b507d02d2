#pragma once
#include <string>

namespace posix {

// Opens the failure log (KAVRO_LOG) to append to, so that no one else's choice can hang the
// program or aim its lines: never waiting (a FIFO without a reader would block the open for
// good), never a FIFO, a device or a directory, and a symbolic link only where the kernel's
// protected-symlinks rule would follow it, so not one that another user put in a sticky
// world-writable directory (/tmp) that is not theirs. The descriptor, which blocks again for
// its writes, or -1 with why in `error` ("a FIFO, not a file", or the system's word).
int open_log_file(const std::string& path, std::string& error);

}  // namespace posix
